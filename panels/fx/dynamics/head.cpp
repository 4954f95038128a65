/*
 * Lays out a panel's top line, measuring text that may be left out with text_w before it is
 * painted. head works left to right and stops at the first tag that does not fit; head_key sets
 * its keys from the right edge first and gives the title what is left.
 */
#include "panels/fx/dynamics/head.h"

#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

TextW text_w(ui::Painter& p, std::string_view text, ui::Family family, float size, float spacing) {
  size_t chars = 0;
  ui::for_each_char(text, [&](std::string_view, char32_t) { ++chars; });
  const float laid = ui::line_width(p.fonts(), {family, size}, text);
  const float extra = spacing * float(chars);
  return {laid + extra, extra};
}

void head(ui::Painter& p, ui::Rect r, std::string_view title, std::span<const Tag> tags, std::string_view note,
          ui::Color note_color) {
  const float y = r.min.y + 10;
  const float limit = r.max.x - 8;
  float x = widgets::caps(p, {r.min.x + 8, y}, ui::Anchor::left_center(), title, palette::kTextFaint).max.x + 14;
  for (const Tag& t : tags) {
    const float w = text_w(p, t.text, ui::Family::Ui, widgets::kCapsSize, widgets::kCapsSpacing).width;
    if (x + w > limit) return;  // neither this tag, nor the later ones, nor the note
    x = widgets::caps(p, {x, y}, ui::Anchor::left_center(), t.text, t.color).max.x + 12;
  }
  if (note.empty()) return;
  // x already includes the gap after the last text, 12 points after a tag or 14 after the title.
  if (x + text_w(p, note, ui::Family::Num, 9, 0).width <= limit)
    widgets::num(p, {limit, y}, ui::Anchor::right_center(), note, 9, note_color);
}

void head_key(ui::Painter& p, ui::Rect r, std::string_view title, std::string_view short_title,
              std::span<const Tag> keys) {
  float x = r.max.x - 8;
  const float y = r.min.y + 10;
  // Runs backwards so that the last key ends up rightmost and the keys read in their given order.
  for (size_t i = keys.size(); i-- > 0;) {
    const ui::Rect t = widgets::caps(p, {x, y}, ui::Anchor::right_center(), keys[i].text, palette::kTextDim);
    p.rect_filled({{t.min.x - 11, r.min.y + 8}, {t.min.x - 4, r.min.y + 12}}, 1, keys[i].color);
    x = t.min.x - 20;
  }
  // x + 9 is the left edge of the leftmost swatch (-20 + 9 = -11 from its text), so a title ends
  // at least 10 points before it; without keys, at least 9 before the right edge.
  const float limit = keys.empty() ? r.max.x + 1 : x + 9;
  auto fits = [&](std::string_view s) {
    return r.min.x + 8 + text_w(p, s, ui::Family::Ui, widgets::kCapsSize, widgets::kCapsSpacing).width + 10 <= limit;
  };
  const std::string_view shown = fits(title) ? title : fits(short_title) ? short_title : std::string_view{};
  if (!shown.empty())
    widgets::caps(p, {r.min.x + 8, y}, ui::Anchor::left_center(), shown, palette::kTextFaint);
}

}  // namespace fx::dynamics
