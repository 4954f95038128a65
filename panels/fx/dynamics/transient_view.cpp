/*
 * Turns the panel's frame into box, lane and knob positions, then samples curves inside them. The
 * layout must come first: both curve functions take their baseline and extent from it, so curves
 * and painted guides agree.
 */
#include "panels/fx/dynamics/transient_view.h"

#include <algorithm>
#include <cmath>

namespace fx::dynamics {

TransientLayout transient_layout(const FrameLayout& f) {
  const ui::Rect& g = f.graph;
  TransientLayout l;
  const float w = std::max(0.42f * g.width(), 150.0f);
  l.left = {g.min, {g.min.x + w, g.max.y}};
  l.right = {{g.min.x + w + 8, g.min.y}, g.max};
  l.cx0 = l.left.min.x + 12;
  l.cw = w - 24;
  l.yb = g.max.y - 18;
  l.yt = g.min.y + 28;
  // Time runs as 0.3 t², so 0.03 s falls at t = sqrt(0.03 / 0.3), about 32% across; hit_curves
  // must keep the same axis.
  l.xm = l.cx0 + l.cw * std::sqrt(0.1f);
  l.ga = g.min.y + 21;
  l.gb = l.ga + std::clamp((g.max.y - l.ga) * 0.26f, 40.0f, 110.0f);
  l.gy = (l.ga + l.gb) / 2;
  l.kd = ((l.gb - l.ga) / 2 - 4) / 12;
  const ui::Rect& s = f.strip;
  const float p = std::min(s.width() / 2, f.knob + 90);
  const float cx = (s.min.x + s.max.x) / 2, cy = s.min.y + 8 + f.knob / 2 + 2;
  l.knob_a = {cx - p / 2, cy};
  l.knob_s = {cx + p / 2, cy};
  l.knob = f.knob;
  return l;
}

float hit_norm(float attack_db) {
  // Only a boost enlarges the divisor: +6 dB gives about 1.79, which shrinks the plain curve,
  // while a cut leaves 0.896 and lowers the shaped curve alone.
  return std::max(std::pow(10.0f, std::max(attack_db, 0.0f) / 20.0f), 1.0f) * 0.8f * 1.12f;
}

HitCurves hit_curves(const TransientLayout& l, float attack_db, float sustain_db) {
  const int n = int(std::floor(l.cw / 1.5f));
  if (!(n > 0)) return {};
  HitCurves h;
  h.plain.reserve(size_t(n) + 1);
  h.shaped.reserve(size_t(n) + 1);
  const float p = hit_norm(attack_db), span = l.yb - l.yt;
  for (int j = 0; j <= n; ++j) {
    const float t = float(j) / float(n);
    const float u = 0.3f * t * t;
    // The weights never overlap: attack fades out by 0.03 s, sustain fades in from there to 0.08
    // s. At 0.015 s, +12 dB of attack gives +6 dB.
    const float wa = std::clamp(1 - u / 0.03f, 0.0f, 1.0f);
    const float ws = std::clamp((u - 0.03f) / 0.05f, 0.0f, 1.0f);
    const float g = std::pow(10.0f, (wa * attack_db + ws * sustain_db) / 20.0f);
    const float e = (1 - std::exp(-u / 0.004f)) * (0.62f * std::exp(-u / 0.018f) + 0.38f * std::exp(-u / 0.16f));
    const float x = l.cx0 + l.cw * t;
    h.plain.push_back({x, l.yb - span * std::clamp(e / p, 0.0f, 1.0f)});
    h.shaped.push_back({x, l.yb - span * std::clamp(e * g / p, 0.0f, 1.0f)});
  }
  return h;
}

curves::Points gain_curve(const TransientLayout& l, std::span<const float> gain_db) {
  const size_t n = gain_db.size();
  // A single value would divide by n - 1 = 0 below.
  if (n < 2) return {};
  curves::Points p;
  p.reserve(n);
  const ui::Rect& r = l.right;
  for (size_t i = 0; i < n; ++i) {
    // std::clamp would pass a NaN through, so it is tested first.
    const float v = std::isnan(gain_db[i]) ? 0.0f : std::clamp(gain_db[i], -12.0f, 12.0f);
    p.push_back({r.min.x + float(i) / float(n - 1) * r.width(), l.gy - v * l.kd});
  }
  return p;
}

}  // namespace fx::dynamics
