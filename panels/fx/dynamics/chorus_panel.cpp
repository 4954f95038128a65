// The chorus panel's axis, voices, subtitle and display.
#include "panels/fx/dynamics/chorus_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "engine/dsp/modfx/clock.h"
#include "panels/fx/dynamics/head.h"
#include "panels/kitx/graph.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

// Picks the grid step and both ends from a reach of 1.35 times the depth either side of the delay.
// At 12 ms and 3 ms the span is 8.1: a step of 0.5 would need 16.2 divisions, 1 needs 8.1 and is
// taken. The ends 7.95 and 16.05 are cut to 7 and 16.
ChorusAxis chorus_axis(double delay_ms, double depth_ms) {
  ChorusAxis a;
  const double reach = 1.35 * depth_ms;
  const double span = 2.0 * reach;
  a.step = 10.0;
  for (double s : {0.5, 1.0, 2.0, 5.0})
    if (span / s <= 9.0) {
      a.step = s;
      break;
    }
  a.lo = a.step * std::trunc(std::max(delay_ms - reach, 0.0) / a.step);
  a.hi = a.step * std::trunc((delay_ms + reach) / a.step);
  // No step boundary inside D ± 1.35 d (always so at depth 0): keep one step of axis, so that
  // the heights never divide by zero.
  if (!(a.hi >= a.lo + a.step)) a.hi = a.lo + a.step;
  return a;
}

double voice_ms(double delay_ms, double depth_ms, double t, double offset) {
  // The floor of 0.5 ms matters once the depth nears the delay: with 2 ms and 3 ms the trough
  // would fall to -1, and the curve runs flat at 0.5 instead.
  return std::max(delay_ms + depth_ms * std::sin(2.0 * std::numbers::pi * (t + offset)), 0.5);
}

std::string chorus_subtitle(double rate_hz, double depth_ms, double feedback) {
  const double cycle = 1.0 / std::max(rate_hz, 0.01);
  // The steepest slope of the sine, 2π times rate times depth, is the largest change of delay per
  // second, and so the pitch shift. At 0.8 Hz and 3 ms it is about 0.0151, or 26 cents.
  const double cents = 1200.0 * std::log2(1.0 + 2.0 * std::numbers::pi * rate_hz * depth_ms / 1000.0);
  return fmt::format("{:.2f} s per cycle   \xC2\xB1{:.0f} cents{}", cycle, cents,
                     feedback > 0.01 ? "   feedback on" : "");
}

void chorus_display(ui::Painter& p, ui::Rect g, const ChorusInput& in) {
  p.rect_filled(g, 4.0f, palette::kBackground);
  p.push_clip(g.inset(1.0f));
  const ui::Rect pl{{g.min.x + 52.0f, g.min.y + 34.0f}, {g.max.x - 12.0f, g.max.y - 14.0f}};
  const ChorusAxis ax = chorus_axis(in.delay_ms, in.depth_ms);
  // Cutting the upper end down to a step can leave it just under a voice's peak, so values are
  // clamped and the curve flattens at the plot's edge instead of leaving it.
  auto y = [&](double v) {
    return pl.max.y - (pl.max.y - pl.min.y) * float(std::clamp((v - ax.lo) / (ax.hi - ax.lo), 0.0, 1.0));
  };

  p.line({g.min.x, g.min.y + 20.5f}, {g.max.x, g.min.y + 20.5f}, palette::kLine, 1.0f);
  // Each value is computed from the index, so rounding errors do not add up, and the 0.01 slack
  // keeps the line at the upper end. The negated test also ends the loop on a value that is not a
  // number.
  for (int i = 0;; ++i) {
    const double v = ax.lo + ax.step * i;
    if (!(v <= ax.hi + 0.01)) break;
    const float ly = std::round(y(v)) + 0.5f;
    p.line({g.min.x, ly}, {g.max.x, ly}, palette::kGridMinor, 1.0f);
    widgets::num(p, {g.min.x + 6.0f, ly - 6.5f}, ui::Anchor::left_center(),
                 ax.step >= 1.0 ? fmt::format("{:.0f} ms", v) : fmt::format("{:.1f} ms", v), 8.5f,
                 palette::kTextFaint);
  }

  const float base = y(in.delay_ms);
  const ui::Vec2 base_line[] = {{pl.min.x, base}, {pl.max.x, base}};
  kitx::dashed(p, base_line, {1.0f, palette::kTextFaint}, 4.0f, 3.0f);

  const float w = pl.max.x - pl.min.x;
  // About one segment per two points of width; at least one, because the loops below divide by
  // this count.
  const int n = std::max(int(std::trunc(w / 2.0f)), 1);
  std::array<std::vector<ui::Vec2>, 2> voice;
  std::vector<ui::Vec2> flat(size_t(n) + 1);
  for (int c = 0; c < 2; ++c) {
    voice[c].resize(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
      voice[c][size_t(i)] = {pl.min.x + float(i) / float(n) * w,
                             y(voice_ms(in.delay_ms, in.depth_ms, 2.0 * i / n, c == 0 ? 0.0 : 0.25))};
  }
  // The base line takes the voices' x positions point for point, as the other edge of both fills.
  for (int i = 0; i <= n; ++i) flat[size_t(i)] = {voice[0][size_t(i)].x, base};
  kitx::fill_between(p, voice[0], flat, ui::at_opacity(in.accent, 30));
  kitx::fill_between(p, voice[1], flat, ui::at_opacity(palette::kRight, 20));
  p.polyline(voice[1], false, palette::kRight, 1.5f);
  p.polyline(voice[0], false, in.accent, 2.0f);

  const double phase = dsp::modfx::wrap(in.phase);
  // The plot spans two cycles, so a phase of 0.5 lands at a quarter of its width. The dots use the
  // curves' own function and offsets and therefore sit on them.
  const float x = pl.min.x + float(phase / 2.0) * w;
  for (int c = 0; c < 2; ++c) {
    const ui::Vec2 dot{x, y(voice_ms(in.delay_ms, in.depth_ms, phase, c == 0 ? 0.0 : 0.25))};
    p.circle_filled(dot, 4.5f, palette::kBackground);
    p.circle(dot, 4.5f, c == 0 ? in.accent : palette::kRight, 2.0f);
  }

  const Tag tags[] = {{"LEFT", in.accent}, {"RIGHT", palette::kRight}};
  head(p, g, "DELAY TIME", tags, chorus_subtitle(in.rate_hz, in.depth_ms, in.feedback), palette::kTextDim);
  // The clip must go before the outlines: it ends one point inside the display, while the outer
  // one lies one point outside.
  p.pop_clip();
  p.rect(g, 4.0f, palette::kOutline, 1.0f);
  p.rect({{g.min.x - 1.0f, g.min.y - 1.0f}, {g.max.x + 1.0f, g.max.y + 1.0f}}, 5.0f, palette::kEdge, 1.0f);
}

}  // namespace fx::dynamics
