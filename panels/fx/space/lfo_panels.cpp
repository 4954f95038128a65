// The LFO panels' shapes, axes, texts and display edges.
#include "panels/fx/space/lfo_panels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/modfx/note_name.h"

namespace fx::space {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The phase of channel c with the right channel `offset_deg` on.
double channel_phase(double t, int c, double offset_deg) {
  return dsp::modfx::wrap(t + (c == 1 ? offset_deg / 360.0 : 0.0));
}

// The rising and falling triangle: -1 at phase 0, +1 at phase 0.5.
double triangle(double x) { return 1.0 - 4.0 * std::fabs(x - 0.5); }

}  // namespace

// The sine is shifted by a quarter cycle so that the sweep starts at its lowest point. It moves
// v[5] by up to 2.5 * v[3] octaves either way: with v[5] = 800 and v[3] = 0.4 it runs from 400 at
// phase 0 to 1600 at phase 0.5.
float phaser_shape(const PhaserValues& v, double t, int c) {
  const double x = channel_phase(t, c, v[6]);
  return float(v[5] * std::exp2(2.5 * v[3] * std::sin(kTwoPi * x - std::numbers::pi / 2.0)));
}

// With a delay of 4 and a depth of 0.5, the through-zero mode (v[5] above 0.5) swings from -2 to
// 2. The normal mode starts at the full 4 and falls to 2 at phase 0.5, and its floor of 0.02 keeps
// full depth from reaching 0.
float flanger_shape(const FlangerValues& v, double t, int c) {
  const double w = triangle(channel_phase(t, c, v[6]));
  const double delay = v[0], depth = v[3];
  if (v[5] > 0.5) return float(delay * depth * w);
  return float(std::max(delay * (1.0 - depth * (0.5 * w + 0.5)), 0.02));
}

float tremolo_shape(const TremoloValues& v, double t, int c) {
  const double x = channel_phase(t, c, v[4]);
  double f = 0.0;
  switch (tremolo_kind(v[3])) {
    case 0: f = std::sin(kTwoPi * x - std::numbers::pi / 2.0); break;
    case 1: f = triangle(x); break;
    case 2: f = x < 0.5 ? 1.0 : -1.0; break;
    default: f = 1.0 - 2.0 * x; break;
  }
  // A shape value of 1 leaves the gain at 1 and -1 lowers it to 1 - depth, then mix blends that
  // with the unchanged level. Depth 0.6 and mix 0.5 give a lowest gain of 0.5 + 0.5 * 0.4 = 0.7.
  const double mix = v[6], depth = v[2];
  return float((1.0 - mix) + mix * (1.0 - depth * (1.0 - f) / 2.0));
}

// The minimum of 0.5 keeps the axis from collapsing at tiny delays. The mode test must match the
// one in flanger_shape, whose values turn negative only through zero.
Axis flanger_axis(const FlangerValues& v) {
  const double m = std::max(v[0], 0.5);
  return v[5] > 0.5 ? Axis{-m, m, false} : Axis{0.0, m, false};
}

// Ticks follow the delay itself, not the widened axis: a delay of 4 gives 1, 2 and 3, or -2, 0 and
// 2 through zero.
std::array<double, 3> flanger_ticks(const FlangerValues& v) {
  const double d = v[0];
  if (v[5] > 0.5) return {-d / 2.0, 0.0, d / 2.0};
  return {d / 4.0, d / 2.0, 3.0 * d / 4.0};
}

std::string hz_tick(double v) { return hz(v); }

// Catching values near 0 first avoids a label such as "-0.0 ms".
std::string delay_tick(double v) { return std::fabs(v) < 0.0001 ? std::string("0") : fmt::format("{:.1f} ms", v); }

std::string gain_tick(double v) { return pct(v); }

// Rounding first sends halves away from zero, so 2.5 reads "3"; the format alone would give "2".
std::string stages_fmt(double v) { return fmt::format("{:.0f}", std::round(v)); }

std::string signed_pct(double v) { return fmt::format("{:+.0f} %", v * 100.0); }

std::string smooth_fmt(double v) { return fmt::format("{:.1f} ms", v); }

std::string speed_text(double rate_hz, double sync, std::string_view per) {
  if (!(sync > 0.0)) return fmt::format("{:.2f} Hz", rate_hz);
  return fmt::format("{} per {}", dsp::modfx::note_name(sync), per);
}

// Two stages make one notch, with at least one shown: 6 stages read "3 notches", 2 or 3 read "1
// notch". The finite check and the clamp come before the cast because converting an out-of-range
// double to long is undefined.
std::string phaser_subtitle(const PhaserValues& v) {
  const long stages = std::isfinite(v[0]) ? long(std::clamp(std::trunc(v[0]), -1e6, 1e6)) : 0;
  const long notches = std::max(stages / 2, 1L);
  return fmt::format("{} \xC2\xB7 {} notch{}", speed_text(v[1], v[2], "sweep"), notches, stages >= 4 ? "es" : "");
}

std::string_view flanger_title(const FlangerValues& v) {
  return v[5] > 0.5 ? std::string_view("DELAY \xC2\xB7 THROUGH ZERO") : std::string_view("DELAY");
}

// The test for 180 degrees has to come first, as 180 also passes the stereo test.
std::string_view tremolo_tag(double phase) {
  if (std::fabs(phase - 180.0) < 1.0) return "AUTO-PAN";
  if (phase >= 1.0) return "STEREO TREMOLO";
  return "TREMOLO";
}

// Uses the same limits as tremolo_tag; change them together so that mode and tag agree.
size_t tremolo_mode(double phase) {
  if (phase < 1.0) return 0;
  if (std::fabs(phase - 180.0) < 1.0) return 1;
  return 2;
}

// The fraction is dropped, so 2.9 is kind 2. Negative values and NaN give 0, and values above 3
// give 3.
size_t tremolo_kind(double shape) {
  const double k = std::trunc(shape);
  return k > 0.0 ? size_t(std::min(k, 3.0)) : 0;
}

// The outline comes after the head so that it covers the ends of the head's full-width line. The
// outer edge lies 1 point further out with a radius 1 point larger, which keeps the corners
// parallel.
void lfo_head(ui::Painter& p, ui::Rect graph, std::string_view title, std::span<const Tag> tags,
              std::string_view subtitle) {
  head(p, graph, title, tags, subtitle, palette::kTextDim);
  p.rect(graph, 4.0f, palette::kOutline, 1.0f);
  p.rect({{graph.min.x - 1.0f, graph.min.y - 1.0f}, {graph.max.x + 1.0f, graph.max.y + 1.0f}}, 5.0f, palette::kEdge,
         1.0f);
}

// The line sits at half the plot's height, which is zero only on a symmetric axis such as the
// through-zero one from flanger_axis.
void zero_line(ui::Painter& p, ui::Rect plot) {
  const float y = (plot.min.y + plot.max.y) / 2.0f;
  const ui::Vec2 line[] = {{plot.min.x, y}, {plot.max.x, y}};
  kitx::dashed(p, line, {1.0f, palette::kTextDim}, 4.0f, 3.0f);
}

}  // namespace fx::space
