/*
 * Samples device settings and audio windows at evenly spaced steps and maps the results onto panel
 * rectangles. Small point helpers hold the scale of the tube, distortion and shimmer plots, so
 * curves laid over one another in one rectangle line up. Builders that divide by a caller's span,
 * peak or time test it first and return an empty list, so a caller has to cope with having nothing
 * to draw. The scope takes the peak first, then the start offset, then the trace, whose x
 * positions the baseline can reuse.
 */
#include "panels/fx/curves/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/more/amp.h"
#include "engine/dsp/ondril/filter/response.h"
#include "engine/dsp/ondril/fx/dist_shape.h"
#include "engine/dsp/ondril/fx/gate.h"
#include "engine/dsp/ondril/fx/ott.h"
#include "engine/dsp/ondril/fx/pump.h"

namespace fx::curves {

namespace {

// A span that can be divided by: not 0 and a number.
bool usable(float span) { return std::isfinite(span) && span != 0.0f; }

Points reserved(size_t n) {
  Points p;
  p.reserve(n);
  return p;
}

float cx_of(ui::Rect r) { return (r.min.x + r.max.x) / 2; }
float cy_of(ui::Rect r) { return (r.min.y + r.max.y) / 2; }

float tube(int model, float x) {
  if (model == 0) return dsp::more::amp_tube(x, 0.15f);
  if (model == 1) return dsp::more::amp_tube(x, -0.1f);
  return std::tanh(x);
}

// Dividing by a puts x = -a and x = a 6 points inside the left and right edges, and an output of
// ±1 lands 5 points inside the top and bottom. The full curve and the live segment must pass the
// same a to coincide.
ui::Vec2 tube_point(int model, float a, float x, ui::Rect r) {
  const float y = std::clamp(tube(model, x), -1.1f, 1.1f);
  return {cx_of(r) + (x / a) * (r.width() / 2 - 6), cy_of(r) - y * (r.height() / 2 - 5)};
}

// Mix blends the straight line y = x with the shaped signal, so mix 0 falls on the unity line. The
// hold at 1.1 lets a curve leave r by at most 5% of its height.
ui::Vec2 dist_point(const DistCurve& d, float x, ui::Rect r) {
  const float y = std::clamp((1 - d.mix) * x + d.mix * dsp::ondril::fx::dist_shape(d.type, x, d.drive_db), -1.1f, 1.1f);
  return {cx_of(r) + x * r.width() / 2, cy_of(r) - y * r.height() / 2};
}

ui::Vec2 shimmer_point(float t, float span, float v, ui::Rect r) {
  return {r.min.x + (t / span) * r.width(), r.min.y + std::clamp(v / -60.0f, 0.0f, 1.0f) * r.height()};
}

}  // namespace

float CompAxes::out(float in) const {
  // The slope is the share of the overshoot to take away: ratio 3 gives 0.667. A ratio below 1 is
  // read as 1, giving slope 0, which also keeps the division away from zero.
  const float slope = 1.0f - 1.0f / std::max(r, 1.0f);
  return in - dsp::common::knee_reduction_db(in - t, slope, k) + m;
}

Points comp_transfer(const CompAxes& c, ui::Rect plot) {
  const float xs = c.xhi - c.xlo, ys = c.yhi - c.ylo;
  if (!usable(xs) || !usable(ys)) return {};
  Points p = reserved(161);
  for (int i = 0; i <= 160; ++i) {
    const float in = c.xlo + xs * float(i) / 160.0f;
    // The output level is measured up from the plot's bottom because screen y grows downwards.
    // With the default axes one step is 66 / 160 = 0.41 dB of input.
    const float y = plot.max.y - (c.out(in) - c.ylo) / ys * plot.height();
    p.push_back({plot.min.x + (in - c.xlo) / xs * plot.width(), std::clamp(y, plot.min.y - 20, plot.max.y + 20)});
  }
  return p;
}

Points comp_knee(const CompAxes& c, ui::Rect plot) {
  const float xs = c.xhi - c.xlo, ys = c.yhi - c.ylo;
  if (!usable(xs) || !usable(ys)) return {};
  Points p = reserved(25);
  for (int i = 0; i <= 24; ++i) {
    // Runs from half a knee below the threshold to half a knee above: t = -18 and k = 6 cover -21
    // to -15 dB. The mapping matches comp_transfer, so the segment lies on that curve wherever the
    // curve is not held.
    const float in = c.t - c.k / 2 + c.k * float(i) / 24.0f;
    p.push_back({plot.min.x + (in - c.xlo) / xs * plot.width(), plot.max.y - (c.out(in) - c.ylo) / ys * plot.height()});
  }
  return p;
}

Points tube_transfer(int model, float a, ui::Rect plot) {
  if (!usable(a)) return {};
  Points p = reserved(121);
  for (int i = 0; i <= 120; ++i) p.push_back(tube_point(model, a, a * float(i) / 60.0f - a, plot));
  return p;
}

Points tube_live(int model, float a, float s, ui::Rect plot) {
  if (!usable(a) || !std::isfinite(s)) return {};
  Points p = reserved(61);
  // Sweeps -s to s but still scales by a, which keeps the segment on the curve from tube_transfer.
  // An s of 0 gives 61 coinciding points, and an s above a runs past the curve's ends.
  for (int i = 0; i <= 60; ++i) p.push_back(tube_point(model, a, s * float(i) / 30.0f - s, plot));
  return p;
}

std::vector<float> response_xs(float left, float right, uint32_t n) {
  if (n == 0) return {};
  std::vector<float> xs;
  xs.reserve(size_t(n) + 1);
  const float w = right - left;
  // The fraction is formed before scaling, so the last one is exactly 1 and the list spans the
  // whole width.
  for (uint32_t i = 0; i <= n; ++i) xs.push_back(left + (float(i) / float(n)) * w);
  return xs;
}

Points response_points(std::span<const float> xs, std::span<const float> db, float y0, float h, float k) {
  const size_t n = std::min(xs.size(), db.size());
  Points p = reserved(n);
  // k h / 24 is the number of points per dB: h = 240 and k = 0.4 give 4, so +12 dB is drawn 48
  // points above y0.
  for (size_t i = 0; i < n; ++i) p.push_back({xs[i], y0 - std::clamp(db[i], -60.0f, 30.0f) * k * h / 24.0f});
  return p;
}

Points osc_shape(int wave, uint32_t n, ui::Rect r) {
  if (n == 0) return {};
  Points p = reserved(size_t(n) + 1);
  const float cy = cy_of(r);
  for (uint32_t i = 0; i <= n; ++i) {
    const float t = float(i) / float(n);
    const float q = 2 * t;
    // The phase wraps twice over the width. At the last point q is 2 and the phase is 0 again, so
    // the shape ends on the value it started with.
    const float ph = q - std::floor(q);
    float v;
    switch (wave) {
      case 0: v = 2 * ph - 1; break;
      case 1: v = ph < 0.5f ? 1.0f : -1.0f; break;
      case 2: v = std::sin(2 * std::numbers::pi_v<float> * ph); break;
      // Starts at 1 for phase 0, crosses 0 at 0.25 and reaches -1 at 0.5. Negative wave numbers
      // also end up here.
      default: v = 4 * std::fabs(ph - 0.5f) - 1; break;
    }
    p.push_back({r.min.x + t * r.width(), cy - 0.42f * r.height() * v});
  }
  return p;
}

// Starting on a rising zero crossing keeps a periodic signal from sliding sideways between frames.
// The loop begins at 1 because it reads the sample before, and an empty window falls through to 0.
size_t scope_offset(std::span<const float> window) {
  const size_t end = std::min<size_t>(window.size(), 1024);
  for (size_t i = 1; i < end; ++i)
    if (window[i] > 0.0f && window[i - 1] <= 0.0f) return i;
  return 0;
}

float scope_peak(std::span<const float> window) {
  float m = 0.0f;
  for (float v : window) m = std::max(m, std::fabs(v));
  return m;
}

Points scope_trace(std::span<const float> window, size_t offset, size_t n, float peak, ui::Rect r) {
  // The offset must be tested before the subtraction below, which is unsigned and would wrap to a
  // huge count.
  if (offset >= window.size() || !usable(peak)) return {};
  n = std::min(n, window.size() - offset);
  // A single sample would make last 0 and divide by it.
  if (n < 2) return {};
  Points p = reserved(n);
  const float cy = cy_of(r), last = float(n - 1);
  for (size_t i = 0; i < n; ++i)
    p.push_back({r.min.x + (float(i) / last) * r.width(), cy - 0.42f * r.height() * window[offset + i] / peak});
  return p;
}

Points scope(std::span<const float> window, ui::Rect r) {
  const float peak = scope_peak(window);
  if (!(peak > 1e-4f)) return {};
  // The offset can be as large as 1023, so a window needs 1983 samples to guarantee the full 960;
  // a shorter one may yield a shorter trace, still stretched over the whole width.
  return scope_trace(window, scope_offset(window), 960, peak, r);
}

Points scope_baseline(std::span<const ui::Vec2> trace, float cy) {
  Points p = reserved(trace.size());
  for (const ui::Vec2& v : trace) p.push_back({v.x, cy});
  return p;
}

Points env_decay(const EnvTimes& e, float total, ui::Rect r) {
  if (!usable(total)) return {};
  Points p = reserved(24);
  // Counting from 1 leaves out the attack peak itself, which the caller has to supply as the
  // preceding point.
  for (int i = 1; i <= 24; ++i) {
    const float t = float(i) / 24.0f;
    const float time = e.attack_ms + t * e.decay_ms;
    // At t = 1 the exponential is still 0.018, so a sustain of 0.5 ends at 0.509 rather than
    // exactly on the plateau.
    const float level = e.sustain + (1 - e.sustain) * std::exp(-4 * t);
    p.push_back({r.min.x + (time / total) * r.width(), r.max.y - level * r.height()});
  }
  return p;
}

Points env_release(const EnvTimes& e, float plateau, float total, ui::Rect r) {
  if (!usable(total)) return {};
  Points p = reserved(24);
  for (int i = 1; i <= 24; ++i) {
    const float t = float(i) / 24.0f;
    const float time = e.attack_ms + e.decay_ms + plateau + t * e.release_ms;
    // The exponent -6.9 brings the level down to about a thousandth of the sustain, or -60 dB, at
    // the end of the release.
    const float level = e.sustain * std::exp(-6.9f * t);
    p.push_back({r.min.x + (time / total) * r.width(), r.max.y - level * r.height()});
  }
  return p;
}

Points pulse_shape(Pulse kind, int choice, float depth, float steps, ui::Rect r) {
  Points p = reserved(601);
  const uint16_t pattern = dsp::ondril::fx::kGatePatterns[std::clamp(choice, 0, 7)];
  for (int i = 0; i <= 600; ++i) {
    const float t = float(i) / 600.0f;
    // The factor 0.9999 keeps the last point inside the last step: with 16 steps it sits at
    // 15.998, whereas 16 would wrap round to step 0.
    const float pos = t * 0.9999f * steps;
    const float whole = std::floor(pos);
    float gain;
    if (kind == Pulse::pump) {
      const float level = dsp::ondril::fx::pump_shape(choice, std::clamp(pos - whole, 0.0f, 1.0f));
      gain = 1 - (1 - level) * depth;
    } else {
      const int step = int(whole) % 16;
      // Bit 0 of the pattern is the first step. An open step sounds for its first 80% and then
      // closes, so neighbouring open steps still show a gap.
      const bool open = step >= 0 && (pattern >> step & 1u) && pos - whole < 0.8f;
      gain = open ? 1.0f : 1 - depth;
    }
    p.push_back({r.min.x + t * r.width(), r.max.y - gain * r.height()});
  }
  return p;
}

Points squash_gain(float amount, float y0, ui::Rect r) {
  Points p = reserved(81);
  for (int i = 0; i <= 80; ++i) {
    const float x = float(i) - 80.0f;
    const float g = dsp::ondril::fx::Ott::gain_db(x, amount);
    // The gain is not held to r: +9 dB rises a quarter of the height above y0.
    p.push_back({r.min.x + ((x + 80) / 80) * r.width(), y0 - (g / 18) * (r.height() / 2)});
  }
  return p;
}

Points dist_unity(ui::Rect r) {
  Points p = reserved(201);
  for (int i = 0; i <= 200; ++i) {
    const float x = float(i) / 100.0f - 1;
    p.push_back({cx_of(r) + x * r.width() / 2, cy_of(r) - std::clamp(x, -1.1f, 1.1f) * r.height() / 2});
  }
  return p;
}

Points dist_transfer(const DistCurve& d, ui::Rect r) {
  Points p = reserved(201);
  for (int i = 0; i <= 200; ++i) p.push_back(dist_point(d, float(i) / 100.0f - 1, r));
  return p;
}

Points dist_live(const DistCurve& d, float s, ui::Rect r) {
  if (!std::isfinite(s)) return {};
  Points p = reserved(61);
  for (int i = 0; i <= 60; ++i) p.push_back(dist_point(d, s * float(i) / 30.0f - s, r));
  return p;
}

Points shimmer_tail(float decay_s, bool frozen, float span, ui::Rect r) {
  if (!usable(span) || (!frozen && !usable(decay_s))) return {};
  Points p = reserved(101);
  for (int i = 0; i <= 100; ++i) {
    const float t = span * float(i) / 100.0f;
    // A decay of 3 s is at -30 dB, half way down, after 1.5 s. The frozen branch never reads the
    // decay time, which is why the check above lets any decay through while frozen.
    p.push_back(shimmer_point(t, span, frozen ? 0.0f : -60.0f * t / decay_s, r));
  }
  return p;
}

Points shimmer_halo(float decay_s, float shimmer, float span, ui::Rect r) {
  if (!usable(span) || !usable(decay_s)) return {};
  Points p = reserved(101);
  for (int i = 0; i <= 100; ++i) {
    const float t = span * float(i) / 100.0f;
    // The halo starts 14 dB under the tail at full shimmer, or 26 dB under at 0.5. The 14 dB part
    // dies away with time, so the halo swells towards the tail while both fall.
    const float v = -60.0f * t / decay_s - 24.0f * (1 - shimmer) - 14.0f * std::exp(-4.0f * t / decay_s);
    p.push_back(shimmer_point(t, span, v, r));
  }
  return p;
}

Points filter_response(uint32_t mode, float cutoff, float res, const kitx::FreqAxis& axis, ui::Rect r) {
  const double span = std::log(axis.hi / axis.lo);
  // The sign of lo needs its own test, because two negative limits would still give a finite
  // logarithm of their ratio.
  if (!std::isfinite(span) || span == 0.0 || !(axis.lo > 0)) return {};
  dsp::ondril::filter::Settings s;
  s.mode = mode;
  s.cutoff = cutoff;
  s.res = res;
  s.drive = 0;
  s.morph = 0;
  s.mix = 1;
  Points p = reserved(141);
  for (int i = 0; i <= 140; ++i) {
    // Steps are even in pitch, not in Hz: point 70 of 140 is at 632 Hz. The sweep ignores the axis
    // limits, so a narrower axis puts points outside its rectangle.
    const double f = 20.0 * std::pow(1000.0, double(i) / 140.0);
    const float db = dsp::ondril::filter::response_db(s, 48000.0f, float(f));
    const float x = axis.rect.min.x + axis.rect.width() * float(std::log(std::max(f, 1.0) / axis.lo) / span);
    p.push_back({x, r.max.y - std::clamp((db + 36.0f) / 60.0f, 0.0f, 1.0f) * r.height()});
  }
  return p;
}

}  // namespace fx::curves
