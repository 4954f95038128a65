/*
 * Senses and paints the panel's controls in one pass per call: a rectangle is sensed before the
 * colours that depend on it are chosen, so hovering shows in that same call. The state passed in
 * decides what is lit, and a click is only reported, so a control looks changed once its caller
 * applies the result and calls again. Painting runs from back to front, which is why fills come
 * first, then outlines, then captions.
 */
#include "panels/ondril/style_widgets.h"

#include <algorithm>

#include "panels/kit/choice.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"

namespace ondril::style {

ui::Response btn_at(const ui::Ui& u, Rect r, ui::Id id, std::string_view caption, bool on) {
  const ui::Response resp = ui::sense(u, r, id, ui::Focus::Take);
  // Held counts as hot too, so the button stays bright when the pointer is pressed on it and then
  // slides off.
  const bool hot = resp.hovered || resp.held;
  ui::Painter& p = u.painter();
  p.rect_filled(r, 4, on ? at_alpha(ACCENT, hot ? 45 : 25) : hot ? FILL_HOT : FILL);
  p.rect(r, 4, on ? at_alpha(ACCENT, hot ? 229 : 153) : hot ? LINE_HOT : LINE, 1);
  spaced(p, ui::Anchor::center(), caption, on ? palette::kOndrilOnText : hot ? TEXT : TEXT_DIM, r.centre(),
         BUTTON_TEXT.size, BUTTON_TEXT.spacing);
  return resp;
}

std::optional<size_t> seg_at(const ui::Ui& u, Rect r, ui::Id id, Captions captions, size_t selected, Color colour) {
  ui::Painter& p = u.painter();
  well(p, r);
  well_frame(p, r);
  const size_t n = captions.size();
  // With no captions the divisor becomes 1 and the loop never runs, leaving an empty framed well
  // and no result.
  const float w = r.width() / float(std::max<size_t>(n, 1));
  const float size = std::clamp(r.height() / 2, 9.0f, 11.0f);
  std::optional<size_t> result;
  for (size_t i = 0; i < n; ++i) {
    // The 2-point inset leaves a 4-point gap between neighbours that senses nothing: in a
    // 300-point row of three, the middle item covers 102 to 198.
    const Rect item{{r.min.x + float(i) * w + 2, r.min.y + 2}, {r.min.x + float(i + 1) * w - 2, r.max.y - 2}};
    const ui::Response resp = ui::sense(u, item, id.with(int64_t(i)), ui::Focus::Take);
    Color text = TEXT_DIM;
    if (i == selected) {
      p.rect_filled(item, 3, at_alpha(colour, 40));
      p.rect(item, 3, at_alpha(colour, 140), 1);
      text = mix(colour, HIGHLIGHT, 0.45f);
    } else if (resp.hovered) {
      p.rect_filled(item, 3, FILL);
      text = TEXT;
    }
    spaced(p, ui::Anchor::center(), captions[i], text, item.centre(), size, 0);
    // A result therefore means a change. If `selected` is past the end, no item is lit and a click
    // on any of them is reported.
    if (resp.clicked && i != selected) result = i;
  }
  return result;
}

std::optional<size_t> tabs_at(const ui::Ui& u, Rect r, ui::Id id, Captions captions, size_t selected,
                              std::span<const float> levels) {
  ui::Painter& p = u.painter();
  const size_t n = captions.size();
  const float w = r.width() / float(std::max<size_t>(n, 1));
  std::optional<size_t> result;
  for (size_t i = 0; i < n; ++i) {
    const Rect tab{{r.min.x + float(i) * w, r.min.y}, {r.min.x + float(i + 1) * w, r.max.y}};
    const ui::Response resp = ui::sense(u, tab, id.with(int64_t(i)), ui::Focus::Take);
    const Color text = i == selected ? TEXT : resp.hovered ? TEXT_DIM : TEXT_FAINT;
    const float cx = tab.min.x + w / 2;
    // The measured caption box places the activity dot and sets the underline's length, so both
    // follow the caption and not the tab's width.
    const Rect box = spaced(p, ui::Anchor::center(), captions[i], text, {cx, (r.min.y + r.max.y) / 2 - 1}, TAB_TEXT.size,
                            TAB_TEXT.spacing);
    if (i < levels.size() && levels[i] > 0.01f) {
      // Capping the level at 1 keeps the alpha within a byte. The 0.35 base keeps quiet dots
      // visible: level 0.5 gives 0.675 × 255, cut to 172.
      const float a = std::min((0.35f + std::min(levels[i], 1.0f) * 0.65f) * 255.0f, 255.0f);
      p.circle_filled({box.max.x + 6, box.centre().y}, 2.5f, at_alpha(HIGHLIGHT, uint8_t(a)));
    }
    if (i == selected) {
      const float half = box.width() / 2 + 2;
      p.line({cx - half, r.max.y - 1}, {cx + half, r.max.y - 1}, ACCENT, 1.5f);
    }
    if (resp.clicked && i != selected) result = i;
  }
  return result;
}

ui::Response latch_at(const ui::Ui& u, Rect r, ui::Id id, std::string_view caption, bool on, Color colour) {
  const ui::Response resp = ui::sense(u, r, id, ui::Focus::Take);
  ui::Painter& p = u.painter();
  p.rect_filled(r, 4, on ? at_alpha(colour, 40) : resp.hovered ? FILL_HOT : FILL);
  p.rect(r, 4, on ? at_alpha(colour, 153) : LINE, 1);
  spaced(p, ui::Anchor::center(), caption, on ? mix(colour, HIGHLIGHT, 0.4f) : resp.hovered ? TEXT : TEXT_DIM, r.centre(),
         LATCH_TEXT.size, LATCH_TEXT.spacing);
  return resp;
}

ui::Response lamp_at(const ui::Ui& u, Rect r, ui::Id id, bool on, Color colour) {
  const ui::Response resp = ui::sense(u, r, id, ui::Focus::Take);
  ui::Painter& p = u.painter();
  const Vec2 c = r.centre();
  if (on) {
    p.circle_filled(c, 6.5f, at_alpha(colour, 35));
    p.circle_filled(c, 3.6f, colour);
  } else {
    p.circle(c, 3.6f, resp.hovered ? TEXT_DIM : TEXT_FAINT, 1.2f);
  }
  return resp;
}

std::optional<size_t> dropdown_at(const ui::Ui& u, Rect r, ui::Id id, Captions items, size_t selected, Color colour) {
  kit::drop_press(u, r, id);
  const ui::Response resp = ui::sense(u, r, id);
  ui::Painter& p = u.painter();
  p.rect_filled(r, 4, resp.hovered ? FILL_HOT : FILL);
  p.rect(r, 4, resp.hovered ? LINE_HOT : LINE, 1);
  // An index past the end shows the dash, which also covers an empty item list.
  const std::string_view shown = selected < items.size() ? items[selected] : std::string_view("\u2014");
  // The 15 points kept free on the right hold the chevron, which spans 11 to 5 points from the
  // edge.
  widgets::text_clipped(p, {{r.min.x + 7, r.min.y}, {r.max.x - 15, r.max.y}}, shown,
                        colour == TEXT ? TEXT : mix(colour, TEXT, 0.35f), BUTTON_TEXT.size);
  const float x = r.max.x - 8, y = r.centre().y;
  const Vec2 chevron[3] = {{x - 3, y - 1.5f}, {x, y + 1.5f}, {x + 3, y - 1.5f}};
  p.polyline(chevron, false, resp.hovered ? TEXT : TEXT_FAINT, 1);
  return kit::drop_list(u, r, id, resp, items, selected, DROPDOWN_LIST_MOST);
}

}  // namespace ondril::style
