#pragma once
// The editor's look: colour helpers every panel uses and the installation of fonts and style.
#include <string_view>

#include "panels/ui/color.h"

struct ImGuiContext;

namespace theme {

using ui::Color;

// The colour at an opacity, premultiplied: every channel (alpha included) scaled by
// trunc(opacity * 255) / 255; 0 and below give transparent, 1 and above the opaque colour.
Color alpha(Color c, double opacity);

// The colour a colour text names (the text a host hands over, e.g. a track's colour): leading
// '#' characters skipped, the next six read as the red, green and blue pairs, anything after them
// ignored; opaque. Fewer than six characters left or a pair that is not hexadecimal gives
// kHexFallback. Never reads past the text.
inline constexpr Color kHexFallback = Color::hex(0x5B8DEF);
Color hex(std::string_view text);

// The colour lightened toward white until legible on dark grounds: with luminance
// L = (0.2126 R + 0.7152 G + 0.0722 B) / 255 below 0.52, mixed toward white by
// clamp((0.52 - L) / max(1 - L, 0.01), 0, 0.7); otherwise unchanged.
Color readable(Color c);

// Installs the editor's style on a Dear ImGui context: dark background, bright text, no window
// frames, padding or rounding (the panels draw everything themselves). The fonts are baked into
// the shared atlas by ui::FontSet; this only picks the default face.
void apply(ImGuiContext* ctx);

}  // namespace theme
