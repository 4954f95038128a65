/*
 * Turns a size and weight into a style of the "ui" family and passes it to the shared layout and
 * paint calls.
 */
#include "panels/wx/text.h"

#include <cmath>

#include "panels/ui/text_layout.h"

namespace wx {

ui::Rect text_w(ui::Painter& p, ui::Anchor anchor, std::string_view text, ui::Vec2 pos, float size, int weight,
                ui::Color color) {
  return ui::text_anchored(p, anchor, pos, {ui::Family::Ui, size, weight, 0.0f}, color, text);
}

float text_width(ui::Painter& p, std::string_view text, float size) {
  return ui::layout(p.fonts(), {ui::Family::Ui, size}, text).size.x;
}

float paragraph(ui::Painter& p, std::string_view text, ui::Color color, float x, float y, float width, float size) {
  const ui::TextStyle style{ui::Family::Ui, size};
  const float w = std::isnan(width) ? 10.0f : std::fmax(width, 10.0f);
  const float lh = 1.42f * size;
  // Layout and paint must get the same line height, or the returned height would not match the
  // painted rows; at size 10 it is 14.2.
  ui::TextBlock b = ui::layout(p.fonts(), style, text, {.width = w, .line_height = lh});
  ui::paint(p, {x, y}, style, color, b, lh);
  return b.size.y;
}

}  // namespace wx
