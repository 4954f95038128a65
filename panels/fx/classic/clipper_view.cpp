/*
 * Computes and paints the clipper's transfer curve and the readings around it. curve_box sets the
 * plot that the drawing functions share, so the grid, curve, ceiling line and operating point use
 * one amplitude-to-screen mapping. clip_out gives the height of the operating point, while
 * smooth_level supplies its input from one frame to the next. The smoothed level lives with the
 * caller, as the functions here take it by value.
 */
#include "panels/fx/classic/clipper_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "panels/fx/classic/kit.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"

namespace fx::classic {

namespace {
}  // namespace

float clip_out(float a, float ceiling, float shape) {
  const float k = ceiling * std::clamp(shape, 0.0f, 1.0f);
  // Returning early also keeps the division by k below away from zero.
  if (k < 1e-6f) return std::min(a, ceiling);
  const float t = ceiling - k;
  // The tanh starts with slope 1, so the knee joins the straight part without a corner. With
  // ceiling 1 and shape 0.5, t and k are both 0.5, and an input of 1 gives 0.5 + 0.5 × tanh(1),
  // about 0.88.
  return std::min(a <= t ? a : t + k * std::tanh((a - t) / k), ceiling);
}

CurveBox curve_box(ui::Rect a) {
  // The box is square until that would take over 45 % of the width: an area 400 by 120 gives 120,
  // one 200 by 120 gives 90.
  const ui::Rect c{a.min, {a.min.x + std::min(a.height(), 0.45f * a.width()), a.max.y}};
  return {c, AmpPlot{{{c.min.x + 8, c.min.y + 24}, {c.max.x - 8, c.max.y - 8}}}};
}

std::array<uint32_t, 6> curve_key(ui::Rect plot, float ceiling, float shape) {
  return {std::bit_cast<uint32_t>(plot.min.x),    std::bit_cast<uint32_t>(plot.min.y),
          std::bit_cast<uint32_t>(plot.width()),  std::bit_cast<uint32_t>(plot.height()),
          std::bit_cast<uint32_t>(ceiling),       std::bit_cast<uint32_t>(shape)};
}

void curve_plot(ui::Painter& p, const AmpPlot& plot, float ceiling, float shape, ui::Color accent) {
  for (float a : {0.5f, 1.0f, 1.5f}) {
    const ui::Color col = a == 1.0f ? palette::kLine : palette::kGridMinor;
    p.line({plot.x(a), plot.y(0)}, {plot.x(a), plot.y(2)}, col, 1.0f);
    p.line({plot.x(0), plot.y(a)}, {plot.x(2), plot.y(a)}, col, 1.0f);
  }
  p.line({plot.x(0), plot.y(0)}, {plot.x(2), plot.y(2)}, palette::kUnity, 1.0f);
  const std::vector<ui::Vec2> curve = clip_curve(curve_key(plot.r, ceiling, shape), 2, 2, plot.r, ceiling, shape);
  kitx::fill_grad(p, curve, ui::at_opacity(accent, 40), ui::at_opacity(accent, 5), plot.r.max.y);
  p.polyline(curve, false, accent, 2.0f);
}

double ceiling_drag(double start_db, float dy, bool fine, float plot_h) {
  const double f = fine ? 0.25 : 1.0;
  // The plot's height spans amplitude 2, hence the factor. From 0 dB, 25 points down on a 100
  // point plot gives 1 - 0.5 = 0.5, about -6 dB. The floor also keeps the logarithm's argument
  // above zero.
  const double lin = std::max(std::pow(10.0, start_db / 20.0) - f * double(dy) / double(plot_h) * 2.0, kClipCeilFloor);
  return 20.0 * std::log10(lin);
}

void ceiling_line(ui::Painter& p, const AmpPlot& plot, float y, double ceiling_db, ui::Color accent, bool hot) {
  const ui::Vec2 line[] = {{plot.r.min.x, y}, {plot.r.max.x, y}};
  kitx::dashed(p, line, hot ? kitx::Stroke{1.5f, accent} : kitx::Stroke{1.0f, ui::at_opacity(accent, 191)}, 4, 3);
  widgets::num(p, {plot.r.max.x - 4, y + 9}, ui::Anchor::right_center(),
               "ceiling " + kit::Fmt::show(kit::Fmt::Db, ceiling_db), 9, accent);
}

void clip_point(ui::Painter& p, const AmpPlot& plot, float s, float ceiling, float shape) {
  // Written as a negation so that a NaN level returns here too.
  if (!(s > kClipPointFloor)) return;
  const float a = std::min(s, 2.0f);
  const ui::Vec2 on{plot.x(a), plot.y(clip_out(a, ceiling, shape))};
  p.line({on.x, plot.y(a)}, on, palette::kReduction, 2.0f);
  p.circle_filled(on, 4, palette::kWhite);
}

void curve_captions(ui::Painter& p, const AmpPlot& plot, float area_top, double drive_db) {
  const ui::Rect cap =
      widgets::caps(p, {plot.r.min.x, area_top + 10}, ui::Anchor::left_center(), "CURVE", palette::kTextFaint);
  const std::string drive = "drive " + kit::Fmt::show(kit::Fmt::Db, drive_db);
  const float w = ui::line_width(p.fonts(), {ui::Family::Num, 9}, drive);
  if (cap.max.x + 14 + w <= plot.r.max.x)
    widgets::num(p, {plot.r.max.x, area_top + 10}, ui::Anchor::right_center(), drive, 9, palette::kTextFaint);
}

float smooth_level(float s, float level) {
  // An infinite level would be taken over at once, and the next step down from it would be
  // infinity minus infinity, a NaN.
  if (!std::isfinite(level)) level = 0.0f;
  return level <= s ? s + (level - s) * 0.12f : level;
}

std::string shape_text(double shape) {
  if (shape < 0.02) return "hard";
  if (shape > 0.98) return "soft";
  // A quantised 0.29 times 100 is 28.999999999999996 in binary; `kit::shortest` reads it "29".
  return kit::shortest(shape * 100.0) + " %";
}

std::string oversampling_note(double sample_rate) {
  // At 48000 Hz the 48 samples read "1.0 ms".
  return fmt::format("{:.1f} ms \xC2\xB7 {} smp", 48.0 / sample_rate * 1000.0, 48);
}

}  // namespace fx::classic
