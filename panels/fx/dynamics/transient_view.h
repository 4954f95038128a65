#pragma once
// The transient shaper panel's geometry and its one-hit curves: a synthetic drum hit over a
// quadratic time axis (0 .. 0.3 s), before and after the attack and sustain gains, and the gain
// lane's scale; pure, so the panel and its tests share them.
#include <span>

#include "panels/fx/curves/curves.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/ui/geom.h"

namespace fx::dynamics {

struct TransientLayout {
  ui::Rect left;   // L, "ONE HIT"
  ui::Rect right;  // R, levels and the gain applied
  float cx0 = 0, cw = 0, yb = 0, yt = 0;  // the hit's curve area
  float xm = 0;                           // where the attack zone ends (u = 0.03 s)
  float ga = 0, gb = 0, gy = 0, kd = 0;   // the gain lane: top, bottom, centre, points per dB
  ui::Vec2 knob_a, knob_s;                // the ATTACK and SUSTAIN knob centres
  float knob = 30;
};
TransientLayout transient_layout(const FrameLayout& f);

// The normaliser of the hit: max(10^(max(attack, 0)/20), 1) x 0.896.
float hit_norm(float attack_db);

// The unshaped and the shaped hit across the curve area, floor(cw / 1.5) + 1 points each.
struct HitCurves {
  curves::Points plain, shaped;
};
HitCurves hit_curves(const TransientLayout& l, float attack_db, float sustain_db);

// The newest gain values (dB) across R as a curve on the lane (boost upwards, held at +-12 dB;
// values that are not numbers read 0), and the lane's centre line under it.
curves::Points gain_curve(const TransientLayout& l, std::span<const float> gain_db);

}  // namespace fx::dynamics
