/*
 * Sends each channel through a chain of first-order all-passes whose shared coefficient follows a
 * sine sweep, then blends the result with the input. `run` calls `coefficient` for the phase at
 * both ends of the block and steps linearly between the two. All-pass states, last outputs and the
 * phase persist between calls; `prepare` also resets them.
 */
#include "engine/dsp/ondril/fx/phaser.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"

namespace dsp::ondril::fx {

void Phaser::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  reset();
}

void Phaser::reset() {
  for (auto& s : s_) s.fill(0.0f);
  last_.fill(0.0f);
  phase_ = 0.0f;
}

uint32_t Phaser::stages(float value) {
  // Values below 3, and NaN, give 2; 5.7 gives 5 and 12 gives 8.
  return value >= 3.0f ? uint32_t(std::min(value, float(kMaxStages))) : 2u;
}

float Phaser::coefficient(float p, float centre_hz, float depth, float sample_rate) {
  const float top = 0.45f * sample_rate;
  const float swept = centre_hz * std::exp2(2.0f * depth * std::sin(float(2.0 * M_PI) * p));
  // The upper limit keeps the tangent below its pole at half the sample rate. A quarter of the
  // sample rate gives g = 1 and a coefficient of 0.
  const float f = std::min(std::max(swept, 20.0f), top);
  const float g = std::tan(float(M_PI) * f / sample_rate);
  return (g - 1.0f) / (g + 1.0f);
}

void Phaser::run(std::span<const float> params, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (params.size() < kParams) common::broken_invariant("the phaser got fewer than six parameters");
  const float* p = params.data();
  const uint32_t n = uint32_t(std::min(left.size(), right.size()));
  // An empty block must leave here, because the coefficient step divides by `n`.
  if (n == 0) return;
  const float rate = p[0], depth = p[1], centre = p[2], feedback = p[3], mix = p[4];
  const uint32_t count = stages(p[5]);
  const float phase0 = phase_, phase1 = phase0 + rate * float(n) / sample_rate_;
  const float dry = 1.0f - 0.5f * mix, wet = 0.5f * mix;
  float* io[2] = {left.data(), right.data()};
  for (uint32_t c = 0; c < 2; ++c) {
    const float offset = c == 0 ? 0.0f : 0.25f;
    const float c0 = coefficient(phase0 + offset, centre, depth, sample_rate_);
    const float c1 = coefficient(phase1 + offset, centre, depth, sample_rate_);
    const float dc = (c1 - c0) / float(n);
    float k = c0, y_last = last_[c];
    auto& s = s_[c];
    float* x = io[c];
    for (uint32_t i = 0; i < n; ++i) {
      // Stepping before use makes the last frame land on `c1`, where the next call starts if the
      // parameters stay the same.
      k += dc;
      float u = x[i] + feedback * y_last;
      for (uint32_t j = 0; j < count; ++j) {
        const float y = k * u + s[j];
        s[j] = u - k * y + 1e-20f;
        u = y;
      }
      y_last = u;
      x[i] = dry * x[i] + wet * u;
    }
    last_[c] = y_last;
  }
  phase_ = phase1 - std::floor(phase1);
}

}  // namespace dsp::ondril::fx
