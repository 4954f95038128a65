/*
 * Draws the card frame and single lines of text that must stay within a width. Text is first
 * shrunk towards a minimum size, and only if it is still too wide there is it clipped.
 */
#include "panels/lumare/draw.h"

#include <algorithm>
#include <cmath>

#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace lumare {

ui::Rect card(ui::Painter& p, ui::Rect rect, std::string_view title, ui::Color accent) {
  p.rect_filled(rect, 5.0f, palette::kRaised);
  // The half-point inset keeps the whole 1-point stroke inside the card's edge.
  p.rect(rect.inset(0.5f), 5.0f, palette::kOutline, 1.0f);
  const float x = rect.min.x, y = rect.min.y;
  if (!title.empty()) {
    p.rect_filled({{x + 9, y + 8}, {x + 12, y + 17}}, 1.0f, accent);
    widgets::caps(p, {x + 17, y + 12.5f}, ui::Anchor::left_center(), title, palette::kTextDim);
  }
  return {{x + 8, y + 24}, {rect.max.x - 8, rect.max.y - 6}};
}

float fitted_size(ui::Painter& p, std::string_view text, float size, float min_size, float max_width) {
  while (size > min_size) {
    if (widgets::text_width(p, text, size) <= max_width) break;
    // The last step can land just under the minimum: from 10 with a minimum of 9.8, text too wide
    // at 10 gets 9.5.
    size -= 0.5f;
  }
  return size;
}

void fit_text(ui::Painter& p, ui::Vec2 position, ui::Anchor align, std::string_view text, ui::Color colour, float size,
              float min_size, float max_width) {
  const float s = fitted_size(p, text, size, min_size, max_width);
  // Measured again because the shrinking can stop at the minimum size without the text fitting.
  if (widgets::text_width(p, text, s) <= max_width) {
    widgets::text(p, position, align, text, s, colour);
    return;
  }
  // Clipping needs a left edge, so the anchor is undone: with a width of 80 at x 200, centred text
  // starts at 160 and right-aligned text at 120.
  const float left = align.h == ui::Align::Start    ? position.x
                     : align.h == ui::Align::Center ? position.x - max_width / 2
                                                    : position.x - max_width;
  const float half = (s + 4) / 2;
  widgets::text_clipped(p, {{left, position.y - half}, {left + max_width, position.y + half}}, text, colour, s);
}

}  // namespace lumare
