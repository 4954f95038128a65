#pragma once
// The amp-capture channel as it was evaluated before its stages ran over runs of sub-samples and
// its cabinet through FFTs, for null tests of the faster forms against it: one sample and
// sub-sample at a time through the oversampler's per-sample calls with the library's tanh, and the
// cabinet as a direct sum over every tap in double precision.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/kavori/rig/chan.h"
#include "engine/kavori/voicing.h"

namespace kavori_earlier {

using kavori::Voicing;
using kavori::rig::Chan;
using kavori::rig::ChanParams;

// The cabinet: every tap in order on the newest samples, summed in double precision and rounded
// once.
struct OldCabinet {
  std::vector<float> kernel;
  std::vector<float> history;  // newest last
  float run(float y) {
    history.push_back(y);
    double acc = 0.0;
    for (size_t k = 0; k < kernel.size() && k < history.size(); ++k)
      acc += double(kernel[k]) * double(history[history.size() - 1 - k]);
    return float(acc);
  }
};

// The gain stages' shapes with the library's tanh.
inline float old_cubic(float v) {
  const float c = std::clamp(0.8f * v, -1.0f, 1.0f);
  return 1.5f * c - 0.5f * c * c * c;
}
inline float old_stage(float s, float gain, float bias, float hardness) {
  const auto shape = [](float v, float h) { return (1.0f - h) * std::tanh(v) + h * old_cubic(v); };
  return shape(bias + gain * s, hardness) - shape(bias, hardness);
}
// The amp of a configured channel up to the tone stack's output, its running state in `c`.
inline float old_amp(Chan& c, const ChanParams& p, const Voicing& v, float x) {
  const float u_in = std::isfinite(x) ? x * p.in_gain : 0.0f;
  const float u = c.push.tick(c.tight.tick(u_in));
  if (v.stages <= 0) return c.presence.tick(c.treble.tick(c.mid.tick(c.bass.tick(u))));
  const float lows = c.clean.tick(u);
  float d = 0.0f;
  for (uint32_t i = 0; i < 4; ++i) {
    float y = old_stage(c.os.up(i, u), c.stage_gain[0], v.bias[0], v.hardness[0]);
    for (int st = 1; st < std::min(v.stages, 3); ++st) {
      float& hp = c.coupling[size_t(2 * st - 2)];
      float& lp = c.coupling[size_t(2 * st - 1)];
      hp = hp + (y - hp) * c.hp_coef + 1e-20f;
      y = y - hp;
      lp = lp + (y - lp) * c.lp_coef;
      y = old_stage(lp, c.stage_gain[size_t(st)], v.bias[size_t(st)], v.hardness[size_t(st)]);
    }
    const float e = std::fabs(y);
    c.sag_env = c.sag_env + (e > c.sag_env ? c.attack : c.release) * (e - c.sag_env) + 1e-20f;
    y *= 1.0f / (1.0f + 1.6f * p.sag * c.sag_env);
    if (v.power_drive > 0.0f) y = std::tanh(v.power_drive * y) / v.power_drive;
    const float w = c.os.down(y);
    if (i == 0) d = w;
  }
  const float e = d - c.dc_in + 0.9975f * c.dc_out;
  c.dc_in = d;
  c.dc_out = e + 1e-20f;
  const float amp = 0.5f * e + 3.0f * p.low_clean * lows;
  return c.presence.tick(c.treble.tick(c.mid.tick(c.bass.tick(amp))));
}

}  // namespace kavori_earlier
