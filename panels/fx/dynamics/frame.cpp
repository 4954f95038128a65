/*
 * Splits a panel into a graph above a knob strip and draws small parts shared by panels. frame
 * works up from the bottom edge: the rows set the strip's height and the graph gets the rest.
 */
#include "panels/fx/dynamics/frame.h"

#include "panels/fx/inline_panel.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

namespace {
}

FrameLayout frame(ui::Painter& p, ui::Rect r, int rows) {
  const inline_panel::Metrics m = inline_panel::metrics(r);
  FrameLayout out;
  out.wide = m.wide;
  out.knob = m.knob;
  out.pitch = m.knob + 34 + (rows > 1 ? 7.0f : 0.0f);
  // With a knob of 44, one row gives a pitch of 78 and a strip of 86; two rows give 85 and 178.
  const float strip_h = out.pitch * float(rows) + 8;
  out.strip = {{r.min.x + m.margin, r.max.y - m.margin - strip_h}, {r.max.x - m.margin, r.max.y - m.margin}};
  p.rect_filled(out.strip, 4, palette::kRaised);
  p.rect(out.strip, 4, palette::kOutline, 1.0f);
  out.graph = {{r.min.x + m.margin, r.min.y + m.margin}, {r.max.x - m.margin, out.strip.min.y - 8}};
  return out;
}

ui::Rect under_title(ui::Painter& p, ui::Rect r) {
  // Centred on 20.5, the 1-point line covers 20 to 21, where the returned area begins.
  p.line({r.min.x, r.min.y + 20.5f}, {r.max.x, r.min.y + 20.5f}, palette::kLine, 1.0f);
  return {{r.min.x, r.min.y + 21}, r.max};
}

void title(ui::Painter& p, ui::Rect r, std::string_view text) {
  widgets::caps(p, {r.min.x + 8, r.min.y + 10}, ui::Anchor::left_center(), text, palette::kTextFaint);
}

void handle_dot(ui::Painter& p, ui::Color color, bool active, float x, float y) {
  const float radius = active ? 6.0f : 5.0f;
  p.circle_filled({x, y}, radius, palette::kBackground);
  p.circle({x, y}, radius, active ? palette::kWhite : color, 2.0f);
}

}  // namespace fx::dynamics
