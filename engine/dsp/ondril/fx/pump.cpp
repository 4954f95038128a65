/*
 * Shapes the volume of both channels with one smoothed gain, driven either by a curve repeated in
 * tempo or by the level of a sidechain key. `run` chooses the mode per call: the tempo path goes
 * through a table of loops specialised by shape, the sidechain path follows the key with an
 * envelope. Both smooth toward their target with the same coefficient and share `gain_`, so a mode
 * change continues from the current gain.
 */
#include "engine/dsp/ondril/fx/pump.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/ondril/fx/tempo_grid.h"

namespace dsp::ondril::fx {

namespace {

constexpr int kCosine = 6;

template <int S>
inline float level(float x) {
  if constexpr (S == 0) return std::pow(std::min(1.6f * x, 1.0f), 1.6f);
  else if constexpr (S == 1) return std::min(std::max(4.0f * (x - 0.3f), 0.0f), 1.0f);
  else if constexpr (S == 2) return x * x;
  else if constexpr (S == 3) return std::pow(1.0f - x, 1.5f);
  else if constexpr (S == 4) {
    const float s = std::sin(std::numbers::pi_v<float> * x);
    return s * s;
  } else if constexpr (S == 5) return x < 0.5f ? 1.0f : 0.0f;
  else return 0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * x);
}

// The result indexes `kTempoLoops`, so it must stay within 0..6. A value of 2.9 gives 2, and NaN
// fails the first test and gives the cosine.
int shape_of(float v) {
  // Truncated toward zero; negative values and values past the table are the cosine.
  if (!(v >= 0.0f) || v >= 6.0f) return kCosine;
  return int(v);
}

struct Frame {
  float a;      // 1 - the smoothing coefficient
  float depth;
  float mix;
};

template <int S>
float run_tempo(const Grid& g, const Frame& f, float gain, std::span<float> left, std::span<float> right) {
  const double inv_length = 1.0 / g.length;
  for (uint32_t i = 0; i < left.size(); ++i) {
    const float x = float(g.point(i).into * inv_length);
    // With depth 0.8, a level of 0.25 gives a target of 1 - 0.8 * 0.75 = 0.4.
    const float target = 1.0f - f.depth * (1.0f - level<S>(std::min(std::max(x, 0.0f), 1.0f)));
    gain += f.a * (target - gain);
    // Mix blends the gain toward 1 instead of mixing two signals: gain 0.4 at mix 0.5 multiplies
    // by 0.7.
    const float k = 1.0f + f.mix * (gain - 1.0f);
    left[i] *= k;
    right[i] *= k;
  }
  return gain;
}

using TempoLoop = float (*)(const Grid&, const Frame&, float, std::span<float>, std::span<float>);
// The entry at index S must be the loop for shape S, as `run` indexes the table with the shape
// number.
constexpr TempoLoop kTempoLoops[7] = {run_tempo<0>, run_tempo<1>, run_tempo<2>, run_tempo<3>,
                                      run_tempo<4>, run_tempo<5>, run_tempo<6>};

}  // namespace

// Evaluates the same `level` curves as the audio loops, with the shape chosen at run time.
float pump_shape(int shape, float x) {
  x = std::min(std::max(x, 0.0f), 1.0f);
  switch (shape) {
    case 0: return level<0>(x);
    case 1: return level<1>(x);
    case 2: return level<2>(x);
    case 3: return level<3>(x);
    case 4: return level<4>(x);
    case 5: return level<5>(x);
    default: return level<kCosine>(x);
  }
}

void Pump::prepare(uint32_t, float) {}

void Pump::reset() {
  gain_ = 1.0f;
  free_ = 0.0;
  env_ = 0.0f;
}

void Pump::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx& ctx) {
  if (p.size() < kParams) common::broken_invariant("the pump got fewer than its 6 parameters");
  const uint32_t n = uint32_t(left.size());
  if (right.size() < n) common::broken_invariant("the pump's right channel is shorter than its left");
  const double beats = note_beats(p[0]);
  const float depth = p[2], smooth = p[3], mix = p[4], trigger = p[5];
  const float sr = ctx.sample_rate;
  // The 0.0015 s term keeps the time constant above zero at smooth 0; smooth 0.5 gives 0.0165 s.
  const Frame f{1.0f - std::exp(-1.0f / ((smooth * 0.03f + 0.0015f) * sr)), depth, mix};
  const Grid g = grid_of(ctx, beats, free_);
  sidechain_ = ctx.block.sidechain.has_value() && trigger > 0.5f;
  float gain = gain_;
  if (sidechain_) {
    const std::span<const float> kl = ctx.block.sidechain->left, kr = ctx.block.sidechain->right;
    const float attack = 1.0f - std::exp(-1.0f / (0.002f * sr));
    const float release = 1.0f - std::exp(-1.0f / ((smooth * 0.4f + 0.06f) * sr));
    float env = env_;
    for (uint32_t i = 0; i < n; ++i) {
      // A key channel shorter than the call reads as silence past its end.
      const float key_l = i < kl.size() ? std::fabs(kl[i]) : 0.0f;
      const float key_r = i < kr.size() ? std::fabs(kr[i]) : 0.0f;
      const float key = std::max(key_l, key_r);
      env += (key > env ? attack : release) * (key - env);
      // An envelope of 0.25 or more ducks fully. At 0.1 with depth 0.8 the target is 1 - 0.8 * 0.4
      // = 0.68.
      const float target = 1.0f - depth * std::min(4.0f * env, 1.0f);
      gain += f.a * (target - gain);
      const float k = 1.0f + mix * (gain - 1.0f);
      left[i] *= k;
      right[i] *= k;
    }
    env_ = common::flush(env);
  } else {
    gain = kTempoLoops[shape_of(p[1])](g, f, gain, left, right);
  }
  gain_ = common::flush(gain);
  // The free position is updated in sidechain mode too, although only the tempo loops read the
  // grid per frame.
  free_ = free_after(ctx, g, free_, n);
}

void Pump::meters(std::array<float, 8>& out) const {
  out[0] = gain_;
  out[1] = sidechain_ ? 1.0f : 0.0f;
}

}  // namespace dsp::ondril::fx
