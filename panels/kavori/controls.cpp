/*
 * Draws a button and a segmented row of options and senses clicks on them, and turns a knob's
 * value into text by its unit. Both button overloads only make an id and a reported name, then
 * hand over to the same function, which exposes the rectangle, senses it and picks its colours
 * from that response, so a hover shows in the frame that senses it. Nothing is kept here between
 * frames: the caller passes the selection and the enabled state in and acts on the answer.
 */
#include "panels/kavori/controls.h"

#include <algorithm>

#include "panels/widgets/text.h"

namespace kavori::phantom {

namespace {

// The response of a control that senses nothing: only whether the pointer is over it.
ui::Response inert(const ui::Ui& ui, ui::Rect rect, ui::Id id) {
  ui::Response r;
  r.id = id;
  r.rect = rect;
  r.hovered = ui.input().pointer && rect.contains(*ui.input().pointer);
  return r;
}

}  // namespace

ui::Response btn_id(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string_view name, std::string_view caption,
                    bool accent, bool enabled) {
  // Exposed before the enabled test, so a disabled button is still found by name.
  ui.expose(name, rect);
  const ui::Response resp = enabled ? ui::sense(ui, rect, id) : inert(ui, rect, id);
  const bool hot = enabled && (resp.hovered || resp.held);
  ui::Color text = palette::kPhantomQuiet, fill{}, outline = palette::kPhantomRule;
  if (enabled && accent) {
    text = palette::kPhantomAccent;
    fill = with_alpha(palette::kPhantomAccent, hot ? 25 : 10);
    outline = with_alpha(palette::kPhantomAccent, hot ? 216 : 140);
  } else if (enabled) {
    text = hot ? palette::kPhantomBright : palette::kPhantomBody;
    if (hot) {
      fill = with_alpha(ui::Color{6, 6, 7, 255}, 7);
      outline = palette::kPhantomTrack;
    }
  }
  ui::Painter& p = ui.painter();
  if (fill.a) p.rect_filled(rect, 2.0f, fill);
  p.rect(rect, 2.0f, outline, 1.0f);
  ui::text_anchored(p, ui::Anchor::center(), rect.centre(), {ui::Family::Ui, accent ? 11.5f : 10.5f}, text, caption);
  return resp;
}

ui::Response btn(const ui::Ui& ui, ui::Rect rect, std::string_view id, std::string_view caption, bool accent,
                 bool enabled) {
  return btn_id(ui, rect, ui.make_id(id), id, caption, accent, enabled);
}

ui::Response btn(const ui::Ui& ui, ui::Rect rect, std::string_view id, int n, std::string_view caption, bool accent,
                 bool enabled) {
  return btn_id(ui, rect, ui.make_id(id, n), fmt::format("{}.{}", id, n), caption, accent, enabled);
}

std::optional<size_t> seg(const ui::Ui& ui, ui::Rect rect, std::string_view id, std::span<const std::string> options,
                          size_t selected, bool enabled) {
  ui::Painter& p = ui.painter();
  // Puts the one-unit line on the middle of a whole unit, so that it covers one row and not parts
  // of two: a bottom edge at 40.6 gives 39.5, which covers 39 to 40.
  const float line = std::trunc(rect.max.y - 1.0f) + 0.5f;
  p.line({rect.min.x, line}, {rect.max.x, line}, palette::kPhantomRule, 1.0f);
  // An empty list counts as one, so the width is never divided by zero; the loop then does not run
  // and only the rule is drawn.
  const size_t n = std::max<size_t>(options.size(), 1);
  const float part = rect.width() / float(n);
  std::optional<size_t> picked;
  for (size_t i = 0; i < options.size(); ++i) {
    const ui::Rect r{{rect.min.x + part * float(i), rect.min.y}, {rect.min.x + part * float(i + 1), rect.max.y}};
    const ui::Id oid = ui.make_id(id, int(i));
    ui.expose(fmt::format("{}.{}", id, i), r);
    const ui::Response resp = enabled ? ui::sense(ui, r, oid) : inert(ui, r, oid);
    const ui::Color text = !enabled           ? palette::kPhantomQuiet
                           : i == selected    ? palette::kPhantomBright
                           : resp.hovered     ? palette::kPhantomBody
                                              : palette::kPhantomDim;
    ui::text_anchored(p, ui::Anchor::center(), {r.centre().x, r.centre().y - 1.0f}, {ui::Family::Ui, 11.0f}, text,
                      options[i]);
    if (enabled && i == selected)
      p.line({r.min.x + 6.0f, rect.max.y - 1.0f}, {r.max.x - 6.0f, rect.max.y - 1.0f}, palette::kPhantomAccent, 1.0f);
    // With `selected` past the last option nothing is underlined, and a click on any option counts
    // as a pick.
    if (enabled && resp.clicked && i != selected) picked = i;
  }
  return picked;
}

std::string knob_value_text(const dsp::ParamSpec& row, double value) {
  const std::string_view u = row.unit;
  if (u.empty()) return kit::Fmt::show(kit::Fmt::Pct, value);
  if (u == "Q") return kit::Fmt::show(kit::Fmt::Num, value);
  if (u == "Hz") return kit::Fmt::show(kit::Fmt::Hz, value);
  if (u == "dB") return kit::Fmt::show(kit::Fmt::Db, value);
  if (u == "ms") return kit::Fmt::show(kit::Fmt::Ms, value);
  if (u == ":1") return kit::Fmt::show(kit::Fmt::Ratio, value);
  return kit::fmt_param(row, value);
}

}  // namespace kavori::phantom
