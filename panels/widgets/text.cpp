/*
 * Sets anchored lines, clipped rows, paragraphs and captions by pairing a font style with the
 * layout functions of `ui`, which measure and paint. Numbers become digits on the stack and then
 * take the same path as strings. Painting a paragraph and asking its height go through one shared
 * layout, so the two agree.
 */
#include "panels/widgets/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "panels/ui/text_layout.h"

namespace widgets {

namespace {
// A number's decimal digits, written on the stack.
struct Digits {
  char buf[20];  // the digits of the largest 64-bit number
  size_t n;
  // to_chars writes no terminating zero, so the length comes from the end pointer it returns: 407
  // gives n = 3.
  explicit Digits(uint64_t v) : n(size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)) {}
  std::string_view view() const { return {buf, n}; }
};
}  // namespace

ui::Rect text(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view t, float size, ui::Color color,
              int weight) {
  return ui::text_anchored(p, anchor, pos, {ui::Family::Ui, size, weight, 0.0f}, color, t);
}

ui::Rect text(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, uint64_t number, float size, ui::Color color) {
  Digits d(number);
  return text(p, pos, anchor, d.view(), size, color);
}

ui::Rect num(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view t, float size, ui::Color color) {
  return ui::text_anchored(p, anchor, pos, {ui::Family::Num, size}, color, t);
}

ui::Rect num(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, uint64_t number, float size, ui::Color color) {
  Digits d(number);
  return num(p, pos, anchor, d.view(), size, color);
}

void text_clipped(ui::Painter& p, ui::Rect rect, std::string_view t, ui::Color color, float size) {
  if (t.empty()) return;
  const ui::TextStyle style{ui::Family::Ui, size};
  const ui::ClippedRow row = ui::clip_row(p.fonts(), style, t, std::max(rect.width(), 1.0f));
  // Centred by font size: in a rectangle 20 high, size 12 starts 4 below the top.
  const ui::Vec2 at{rect.min.x, rect.centre().y - style.size / 2};
  ui::with_row_text(row, [&](std::string_view r) { p.text_styled(at, style, color, r); });
}

float text_width(ui::Painter& p, std::string_view t, float size) {
  return ui::text_size(p.fonts(), {ui::Family::Ui, size}, t).x;
}

namespace {
ui::TextBlock paragraph_block(const ui::FontSet* fonts, std::string_view t, float width, float size) {
  // An infinite width passes through and leaves the rows unwrapped.
  const float w = std::isnan(width) ? 10.0f : std::fmax(width, 10.0f);
  return ui::layout(fonts, {ui::Family::Ui, size}, t, {.width = w, .line_height = 1.42f * size});
}
}  // namespace

float paragraph(ui::Painter& p, ui::Vec2 pos, std::string_view t, float width, float size, ui::Color color) {
  const ui::TextBlock b = paragraph_block(p.fonts(), t, width, size);
  // The line height must match the one in paragraph_block, or the text sits off centre in its
  // rows.
  ui::paint(p, pos, {ui::Family::Ui, size}, color, b, 1.42f * size);
  return b.size.y;
}

float paragraph_height(const ui::FontSet* fonts, std::string_view t, float width, float size) {
  return paragraph_block(fonts, t, width, size).size.y;
}

ui::Rect caps(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view t, ui::Color color) {
  return ui::text_anchored(p, anchor, pos, {ui::Family::Ui, kCapsSize, 400, kCapsSpacing}, color, t);
}

// Letter spacing goes first, all at once; then the size drops through 9, 8.5 and 8. A caption
// still too wide at 8 is painted anyway and runs past `width`.
ui::Rect caps_within(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view t, ui::Color color,
                     float width) {
  ui::TextStyle style{ui::Family::Ui, kCapsSize, 400, kCapsSpacing};
  // Captures `style` by reference, so each call measures with the latest spacing and size.
  auto wide = [&] { return ui::text_size(p.fonts(), style, t).x; };
  if (wide() > width) style.spacing = 0.0f;
  while (wide() > width && style.size > kCapsFloor) style.size = std::max(kCapsFloor, style.size - 0.5f);
  return ui::text_anchored(p, anchor, pos, style, color, t);
}

}  // namespace widgets
