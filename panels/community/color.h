#pragma once
// Colour strings of panel documents: "#rrggbb" (opaque) or "#rrggbbaa", two hexadecimal digits a
// channel in either letter case. Anything else gives the caller's default; this never fails.
#include <optional>
#include <string>
#include <string_view>

#include "panels/ui/color.h"

namespace community {

// The colour of `text` (premultiplied), or `fallback` when it is absent or malformed. In the
// nine-byte form a malformed alpha pair counts as opaque.
ui::Color color(std::optional<std::string_view> text, ui::Color fallback);
inline ui::Color color(const std::optional<std::string>& text, ui::Color fallback) {
  return color(text ? std::optional<std::string_view>(*text) : std::nullopt, fallback);
}

// The "#rrggbb" text (lower case) of an opaque colour, as panel documents write it.
std::string color_text(ui::Color c);

}  // namespace community
