// The reverb view's drawing, its live overlay and the reverb panel's knob texts.
#include "panels/fx/space/reverb_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "engine/dsp/space/figures.h"

namespace fx::space {

namespace {

// Indexes into VerbValues, which follows kVerbParams: "algo" stands at 6 and "mod_depth" at 10, so
// a reordering of that list must change these too.
enum Slot : size_t { kAlgo = 6, kModDepth = 10 };

// Maps seconds and dB to view positions, with 0 dB at the top and -60 dB at the bottom. Both axes
// clamp, so a time past the span or a level below -60 dB lands on the view's edge instead of
// outside it.
struct Geometry {
  ui::Rect v;
  float span;
  float x(double t) const {
    return v.min.x + (v.max.x - v.min.x) * std::clamp(float(t) / span, 0.0f, 1.0f);
  }
  float y(float level) const { return v.min.y + (v.max.y - v.min.y) * std::clamp(level / -60.0f, 0.0f, 1.0f); }
};

// Clamps before the cast, since converting an out-of-range double to uint8_t is undefined. The
// fraction is dropped, not rounded: 68.85 becomes 68.
uint8_t channel(double c) { return uint8_t(std::clamp(std::trunc(c), 0.0, 255.0)); }

ui::Color at_opacity(ui::Color rgb, double a) {
  return ui::Color::from_straight(rgb.r, rgb.g, rgb.b, channel(a));
}

}  // namespace

// Upper limits are inclusive: a span of exactly 2 s takes 0.25 s steps, which gives eight lines
// from 0 to 1.75 s.
float grid_step(float span) {
  if (span <= 1) return 0.1f;
  if (span <= 2) return 0.25f;
  if (span <= 4) return 0.5f;
  if (span <= 10) return 1;
  if (span <= 30) return 5;
  if (span <= 60) return 10;
  return 20;
}

std::string_view algo_name(double value) { return kAlgoNames[size_t(std::clamp(dsp::space::algo_of(value), 0, 5))]; }

// The search cannot miss, because kAlgoOrder holds each of 0 to 5 once. Algorithm 1 gives position
// 0, and algorithm 0 gives 5.
size_t algo_position(double value) {
  const int algo = std::clamp(dsp::space::algo_of(value), 0, 5);
  return size_t(std::find(kAlgoOrder.begin(), kAlgoOrder.end(), algo) - kAlgoOrder.begin());
}

Estimates estimate(const dsp::ParamMap& map, float sample_rate, double bpm) {
  return {dsp::space::rt60(map, sample_rate, 250.0f), dsp::space::rt60(map, sample_rate, 6000.0f),
          float(dsp::space::predelay_secs(map, bpm))};
}

// Reads back the two leading points that verb_build stores, so the two must change together.
Estimates estimates_of(const Points& pts) {
  if (pts.empty()) return {};
  if (pts.size() == 1) return {pts[0].x, pts[0].y, 0.0f};
  return {pts[0].x, pts[0].y, pts[1].x};
}

// Leaves 15 % of room after the low band's decay: a pre-delay of 0.02 s and a decay of 2 s ask
// nice_span for 2.32 s. The high band has no say, so a longer one would be held at the right edge.
float verb_span(const Estimates& e) { return nice_span(e.pre + 1.15f * e.lo); }

// Point 0 is the foot on the baseline, 1 to 10 the build-up and 11 to 90 the decay. verb_overlay
// relies on this layout.
Points decay_curve(const VerbInput& in, const Estimates& e, float decay, float build) {
  const Geometry g{in.view, verb_span(e)};
  constexpr float kPeak = -3.0f;
  Points pts;
  pts.reserve(91);
  pts.push_back({g.x(e.pre), in.view.max.y});
  for (int i = 1; i <= 10; ++i) {
    const float f = float(i) / 10.0f;
    // A cubic ease-out from -60 to -3 dB, steep at first: halfway through the build-up the level
    // is already about -10.1 dB.
    const float level = (kPeak + 60.0f) * (1.0f - std::pow(1.0f - f, 3.0f)) - 60.0f;
    pts.push_back({g.x(e.pre + f * build), g.y(level)});
  }
  // The floor of 20 ms keeps the division by r below away from zero.
  const float r = std::max(decay, 0.02f);
  for (int k = 11; k <= 90; ++k) {
    const float u = r * float(k - 10) / 80.0f;
    // Falls 60 dB from the -3 dB peak, so it passes -60 dB at 95 % of the decay time and the last
    // points lie flat on the baseline.
    pts.push_back({g.x(double(e.pre) + build + u), g.y(kPeak - 60.0f * u / r)});
  }
  return pts;
}

Built verb_build(const VerbInput& in, const Estimates& e, const dsp::ParamMap* map) {
  static const dsp::ParamMap kNone;
  // A null map is drawn as an empty one.
  const dsp::ParamMap& m = map ? *map : kNone;
  const ui::Rect& d = in.display;
  const ui::Rect& v = in.view;
  const Geometry g{v, verb_span(e)};
  ui::Recorder rec;
  Built out;
  // These two entries carry estimates, not positions; the curve goes in after them, so its foot is
  // at index 2.
  out.points = {{e.lo, e.hi}, {e.pre, 0.0f}};

  // time grid, strictly below the span's end
  const float step = grid_step(g.span);
  // The millisecond of slack stops a last line from appearing at the span's end when the summed
  // steps fall just short of it.
  for (float t = 0; t < g.span - 0.001f; t += step) {
    const float x = std::round(g.x(t)) + 0.5f;
    rec.line({x, v.min.y - 4}, {x, d.max.y - 2}, palette::kGridMinor, 1.0f);
  }
  // Thirds of the 60 dB range: -20, -40 and -60 dB.
  for (float q : {1.0f / 3, 2.0f / 3, 1.0f}) {
    const float y = std::round(v.min.y + q * (v.max.y - v.min.y)) + 0.5f;
    rec.line({d.min.x + 1, y}, {d.max.x - 1, y}, palette::kGridMinor, 1.0f);
  }

  const float build = dsp::space::build_secs(m);
  const Points a = decay_curve(in, e, e.lo, build);
  const Points b = decay_curve(in, e, e.hi, build);

  // the fill under the low band, brighter where the curve is high
  {
    std::vector<ui::MeshVertex> vx;
    std::vector<uint32_t> idx;
    vx.reserve(2 * a.size());
    idx.reserve(6 * a.size());
    const ui::Color bottom = at_opacity(in.accent, 7);
    // Each curve point adds a top vertex and one below it on the baseline, so point i owns
    // vertices 2i and 2i + 1. The top's opacity runs from 12 at the baseline to at most 68.
    for (const ui::Vec2& pt : a) {
      const float h = std::clamp((v.max.y - pt.y) / (v.max.y - v.min.y), 0.0f, 1.0f);
      vx.push_back({pt, at_opacity(in.accent, std::trunc((0.22 * h + 0.05) * 255.0))});
      vx.push_back({{pt.x, v.max.y}, bottom});
    }
    for (uint32_t i = 0; i + 1 < a.size(); ++i) {
      const uint32_t t0 = 2 * i, b0 = t0 + 1, t1 = t0 + 2, b1 = t0 + 3;
      // Two triangles for each strip between neighbouring points; the first strip uses 0, 1, 2 and
      // 1, 3, 2.
      for (uint32_t k : {t0, b0, t1, b0, b1, t1}) idx.push_back(k);
    }
    rec.mesh(vx, idx);
  }

  // early reflections, from no lower than -59 dB
  const ui::Color early = ui::Color::rgb(channel(in.accent.r + (255 - in.accent.r) * 0.35),
                                         channel(in.accent.g + (255 - in.accent.g) * 0.35),
                                         channel(in.accent.b + (255 - in.accent.b) * 0.35));
  for (const auto& [te, le] : dsp::space::early_taps(m)) {
    const float x = g.x(double(e.pre) + te);
    // The floor leaves a stub of a sixtieth of the view's height where a quieter tap would shrink
    // to nothing.
    rec.line({x, g.y(std::max(le, -59.0f))}, {x, v.max.y}, early, 2.0f);
  }
  // The high band goes first, so the low band's line stays on top where they cross.
  rec.polyline(b, false, palette::kRight, 1.5f);
  rec.polyline(a, false, in.accent, 2.0f);
  // the direct sound, and the pre-delay bracket when there is one to see
  rec.line({g.x(0), v.max.y}, {g.x(0), v.min.y}, palette::kText, 2.0f);
  if (e.pre > 0.002f) {
    rec.line({g.x(0), v.max.y - 6}, {g.x(e.pre), v.max.y - 6}, palette::kTextDim, 1.0f);
    rec.line({g.x(e.pre), v.max.y - 9}, {g.x(e.pre), v.max.y - 3}, palette::kTextDim, 1.0f);
  }
  out.points.insert(out.points.end(), a.begin(), a.end());
  out.shapes = rec.take();
  return out;
}

void verb_overlay(ui::Painter& p, const Points& pts, const ui::Rect& view, float movement, float phase,
                  float tail_db) {
  if (movement > 0.01f && pts.size() >= 15) {
    const ui::Color shimmer{89, 89, 89, 89};  // white at 35 % opacity
    const double turn = 2.0 * std::numbers::pi * double(phase);
    // Index 13 is the first decay point, after two estimates, the foot and ten build-up points.
    // Stepping by two draws every other segment, which makes a dashed line.
    for (size_t j = 0; 14 + j < pts.size(); j += 2) {
      const float d0 = 3.0f * movement * float(std::sin(0.45 * double(j) + turn));
      const float d1 = 3.0f * movement * float(std::sin(0.45 * double(j + 1) + turn));
      p.line({pts[13 + j].x, pts[13 + j].y + d0}, {pts[14 + j].x, pts[14 + j].y + d1}, shimmer, 1.0f);
    }
  }
  if (tail_db > -59.0f && pts.size() >= 14) {
    const float y = view.min.y + (view.max.y - view.min.y) * std::clamp(tail_db / -60.0f, 0.0f, 1.0f);
    // Starting past the build-up keeps the dot on the falling side. y grows downwards, so the
    // first match is where the curve has dropped to the level: -20 dB stops at index 35, whose
    // level is -20.25 dB.
    for (size_t i = 13; i < pts.size(); ++i)
      if (pts[i].y >= y) {
        p.circle_filled({pts[i].x, y}, 4.5f, palette::kBackground);
        p.circle({pts[i].x, y}, 4.5f, palette::kWhite, 2.0f);
        break;
      }
  }
}

float verb_movement(const VerbValues& v) {
  return dsp::space::algo_of(v[kAlgo]) == 0 ? 0.0f : float(v[kModDepth]);
}

float tail_level_db(std::span<const float> newest) {
  // Starting at 1e-7 keeps the logarithm finite: an empty or silent span reads -140 dB.
  float peak = 1e-7f;
  for (float x : newest)
    if (x > peak) peak = x;
  return 20.0f * std::log10(peak);
}

std::string verb_width_fmt(double w) {
  if (w < 0.005) return "mono";
  return fmt::format("{:.0f} %", w * 100.0);
}

std::string early_fmt(double x) {
  // Both bounds are strict, so 0.02 still reads "2 %" and 0.98 reads "98 %".
  if (x < 0.02) return "tail only";
  if (x > 0.98) return "early only";
  return fmt::format("{:.0f} %", x * 100.0);
}

std::string speed_fmt(double hz) { return fmt::format("{:.2f} Hz", hz); }

}  // namespace fx::space
