/*
 * Paints the compressor's transfer graph in layers, along with the threshold line of its history.
 * Positions on the transfer graph go through the one `DbScale` the caller passes, which keeps
 * grid, curve, threshold and operating point aligned. The functions set no clip and keep nothing
 * between calls, so the order of the calls decides what lies on top.
 */
#include "panels/fx/dynamics/comp_panel.h"

#include <array>
#include <cmath>

#include "panels/fx/curves/curves.h"
#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"

namespace fx::dynamics {

namespace {
constexpr float kGridDb[] = {-48, -36, -24, -12, 0};
}  // namespace

void transfer_graph(ui::Painter& p, const DbScale& sc, const CompCurve& c, ui::Color accent) {
  const ui::Rect& t = sc.r;
  for (float d : kGridDb) {
    const ui::Color col = d == 0 ? palette::kLine : palette::kGridMinor;
    const float x = std::round(sc.x(d)) + 0.5f, y = std::round(sc.y(d)) + 0.5f;
    p.line({x, t.min.y}, {x, t.max.y}, col, 1.0f);
    p.line({t.min.x, y}, {t.max.x, y}, col, 1.0f);
    widgets::num(p, {sc.x(d) + 3, t.max.y - 7}, ui::Anchor::left_center(), fmt::format("{}", int(d)), 8,
                 palette::kTextFaint);
  }
  p.line({sc.x(-60), sc.y(-60)}, {sc.x(6), sc.y(6)}, palette::kUnity, 1.0f);

  // The axis ranges repeat the -60 to +6 dB of `DbScale`; if only one of them changed, the curve
  // would drift away from the grid and the handles.
  const curves::CompAxes axes{c.t, c.r, c.k, c.m, -60.0f, 6.0f, -60.0f, 6.0f};
  const curves::Points curve = curves::comp_transfer(axes, t);
  kitx::fill_grad(p, curve, ui::at_opacity(accent, 40), ui::at_opacity(accent, 5), t.max.y);
  p.polyline(curve, false, accent, 2.0f);

  // The knee is a wide translucent stroke laid over the finished curve, so the curve's own line
  // still shows through.
  if (curves::comp_knee_shown(c.k)) p.polyline(curves::comp_knee(axes, t), false, ui::at_opacity(accent, 89), 4.0f);
}

void transfer_captions(ui::Painter& p, ui::Rect t) {
  const ui::Rect cap = widgets::caps(p, {t.min.x + 8, t.min.y + 10}, ui::Anchor::left_center(), "TRANSFER",
                                     palette::kTextFaint);
  constexpr std::string_view kAxes = "out / in dB";
  // Measured in the font and size it is drawn with; the axis caption is left out when it would
  // come closer than 14 points to the title.
  const float w = ui::line_width(p.fonts(), {ui::Family::Num, 9}, kAxes);
  if (cap.max.x + 14 + w <= t.max.x - 8)
    widgets::num(p, {t.max.x - 8, t.min.y + 10}, ui::Anchor::right_center(), kAxes, 9, palette::kTextFaint);
}

void thresh_line(ui::Painter& p, const DbScale& sc, float t, ui::Color accent, bool hot) {
  const float x = sc.x(t);
  const ui::Vec2 line[] = {{x, sc.r.min.y}, {x, sc.r.max.y}};
  kitx::dashed(p, line, hot ? kitx::Stroke{1.5f, accent} : kitx::Stroke{1.0f, ui::at_opacity(accent, 178)}, 4, 3);
  widgets::caps(p, {x + 5, sc.r.min.y + 30}, ui::Anchor::left_center(), "THRESH", ui::at_opacity(accent, 229));
}

void hist_thresh_line(ui::Painter& p, ui::Rect g, float y, float t, ui::Color accent, bool hot, uint8_t alpha) {
  const ui::Vec2 line[] = {{g.min.x, y}, {g.max.x, y}};
  kitx::dashed(p, line, hot ? kitx::Stroke{1.5f, accent} : kitx::Stroke{1.0f, ui::at_opacity(accent, alpha)}, 4, 3);
  widgets::num(p, {g.min.x + 8, y - 7}, ui::Anchor::left_center(), kit::Fmt::show(kit::Fmt::Db, t), 9, accent);
}

void operating_point(ui::Painter& p, const DbScale& sc, float level_db, float gr_db, float makeup_db) {
  // Written as a negated comparison so that a level that is not a number draws nothing either.
  if (!(level_db > -60.0f)) return;
  // The bar runs from the output without reduction down to the output with it. For -6 dB in, 8 dB
  // of reduction and 2 dB of make-up it goes from -4 to -12, where the dot sits.
  const ui::Vec2 top{sc.x(level_db), sc.y(level_db + makeup_db)};
  const ui::Vec2 low{top.x, sc.y(level_db - gr_db + makeup_db)};
  p.line(top, low, palette::kReduction, 2.0f);
  p.circle_filled(low, 4, palette::kWhite);
}

}  // namespace fx::dynamics
