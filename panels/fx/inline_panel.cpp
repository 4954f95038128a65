// The shared conventions of the effect panels the dispatcher draws itself.
#include "panels/fx/inline_panel.h"

#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"

namespace fx::inline_panel {

Metrics metrics(ui::Rect panel) {
  const bool wide = panel.width() >= kWideWidth;
  return Metrics{wide, wide ? 12.0f : 8.0f, wide ? 44.0f : 30.0f};
}

ui::Color accent(const model::Plugin& model, ui::Color own) { return model.bypass ? palette::kTextFaint : own; }

std::vector<ui::Vec2> knob_row(ui::Rect span, size_t n, float ks) {
  std::vector<ui::Vec2> at = param::knob_row_centres(span, n, ks);
  // Only the x spacing of the shared row is kept: with the span's top at 100 and ks 44, every
  // centre moves to y 132.
  for (ui::Vec2& c : at) c.y = span.min.y + 8.0f + ks / 2.0f + 2.0f;
  return at;
}

Handle grab_line(const ui::Ui& ui, const model::Plugin& model, std::string_view name, Line line, float at,
                 ui::Rect span, ui::Color color, std::optional<float> width) {
  constexpr float half = 6.0f;
  const bool across = line == Line::Horizontal;
  const ui::Rect hit = across ? ui::Rect{{span.min.x, at - half}, {span.max.x, at + half}}
                              : ui::Rect{{at - half, span.min.y}, {at + half, span.max.y}};
  Handle h;
  // The instance id keeps the same handle on two devices apart, and the name separates the handles
  // within one panel.
  h.resp = ui::sense(ui, hit, ui.make_id("grab", std::string_view(model.instance_id), name));
  // A drag counts as hot by itself, because the pointer can leave the 12-point strip while the
  // button is held.
  h.hot = h.resp.hovered || h.resp.dragged;
  if (h.hot) ui::set_cursor(across ? ui::Cursor::ResizeV : ui::Cursor::ResizeH);
  const ui::Vec2 a = across ? ui::Vec2{span.min.x, at} : ui::Vec2{at, span.min.y};
  const ui::Vec2 b = across ? ui::Vec2{span.max.x, at} : ui::Vec2{at, span.max.y};
  // Painting comes after sensing so that the highlight follows this frame's response. A hot line
  // ignores the caller's `width` and is 2 points wide.
  ui.painter().line(a, b, h.hot ? palette::kWhite : color, h.hot ? 2.0f : width.value_or(across ? 1.5f : 1.0f));
  return h;
}

}  // namespace fx::inline_panel
