#pragma once
// The chord device's wordmark: a 512 x 512 RGBA picture carried by the program, decoded and
// uploaded once per toolkit context and drawn stretched over the rectangle it is given. A picture
// that does not decode (or that a context refuses) is remembered as failed and the mark area
// stays empty for the context's life.
#include <cstdint>
#include <span>
#include <string_view>

#include "panels/ui/context.h"

namespace lumare_mark {

inline constexpr std::string_view kSlotName = "lumare-mark-texture";
inline constexpr const char* kTextureName = "lumare-mark";
inline constexpr int kSide = 512;

// Draws the embedded wordmark over `rect` (texture coordinates 0,0 to 1,1, white tint).
void paint(const ui::Ui& ui, ui::Rect rect);
// The same with the picture's PNG bytes given (tests hand in broken ones).
void paint_png(const ui::Ui& ui, ui::Rect rect, std::span<const uint8_t> png);

// The embedded picture, drawn by kst-lumare-mark when the program is built.
std::span<const uint8_t> embedded_png();

}  // namespace lumare_mark
