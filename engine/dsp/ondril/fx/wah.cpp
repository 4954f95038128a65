/*
 * Sweeps a filter with the loudness of its own input. A call to run takes one peak over both
 * channels, moves env_ toward it, turns the result into cutoff_ and filters the block in place.
 * Since env_ carries over from call to call, reset clears it along with the filter.
 */
#include "engine/dsp/ondril/fx/wah.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"

namespace dsp::ondril::fx {

void Wah::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate > 0.0f ? sample_rate : 48000.0f;
  filter_.prepare(sample_rate_);
}

void Wah::reset() {
  filter_.reset();
  env_ = 0.0f;
}

void Wah::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the auto-wah got fewer than its 8 parameters");
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the auto-wah's right channel is shorter than its left");
  const float low_hz = p[0], range = p[1], sensitivity = p[2], res = p[3];
  const float direction = p[4], type = p[5], speed_ms = p[6], mix = p[7];

  float peak = 0.0f;
  for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
  const float call_ms = float(n) * 1000.0f / sample_rate_;
  // Putting the call's length in the exponent keeps the times the same for any block size; an
  // empty call gives coef = 1, so the envelope stays put.
  const float coef = peak > env_ ? std::exp(-call_ms / 3.0f) : std::exp(-call_ms / std::max(speed_ms, 5.0f));
  env_ = common::flush(env_ + (peak - env_) * (1.0f - coef));

  const float v = std::min((sensitivity * 14.0f + 0.5f) * env_, 1.0f);
  // v = 0.25 already gives half the octave range. With direction down, silence sits at the top and
  // loud input falls to low_hz.
  const float a = direction <= 0.5f ? std::sqrt(v) : 1.0f - std::sqrt(v);
  cutoff_ = low_hz * std::exp2(range * a);

  filter::Settings s;
  s.mode = type <= 0.5f ? filter::bp : filter::lp12;
  s.cutoff = cutoff_;
  s.res = res;
  s.drive = 0.0f;
  s.morph = 0.0f;
  s.mix = mix;
  filter_.process(s, left, right);
}

void Wah::meters(std::array<float, 8>& out) const {
  out[0] = cutoff_;
  out[1] = env_;
}

}  // namespace dsp::ondril::fx
