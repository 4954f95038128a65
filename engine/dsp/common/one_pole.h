#pragma once
// The one-pole lag every dynamics device uses: its coefficient from a time, and a smoother that
// glides a parameter value towards its target.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dsp::common {

// Per-sample coefficient of a lag of `ms` milliseconds: exp(-1 / (max(ms, 0.01) x 0.001 x rate)),
// applied as value = target + coefficient x (value - target). 0.01 ms keeps it finite at 0.
inline float lag_coef_ms(float ms, float sample_rate) {
  return std::exp(-1.0f / (std::max(ms, 0.01f) * 0.001f * sample_rate));
}

// The same for a time in seconds, without the lower limit: exp(-1 / (seconds x rate)).
inline float lag_coef_s(float seconds, float sample_rate) {
  return std::exp(-1.0f / (seconds * sample_rate));
}

// A parameter glide: value += (target - value) x step each sample, landing exactly on the target
// once it is within 1e-7 (or once a step no longer moves it), so a settled value is bit-exact and
// never creeps through subnormals.
struct Smoother {
  float value = 0.0f;
  float target = 0.0f;
  float step = 0.001f;  // fraction of the distance covered per sample

  // Step for a glide whose time constant is `seconds`: 1 - exp(-1 / (seconds x rate)).
  static float step_for(float seconds, float sample_rate) { return 1.0f - lag_coef_s(seconds, sample_rate); }

  void jump() { value = target; }
  bool settled() const { return value == target; }
  inline float tick() {
    const float d = target - value;
    // A step too small to move the value in 32-bit floats lands on the target as well: near 1.0
    // that happens some 3e-5 short of it (for a 20 ms glide at 48 kHz), where a switch or a mix
    // would otherwise stay for good.
    const float next = value + d * step;
    value = (std::fabs(d) < 0.0000001f || next == value) ? target : next;
    return value;
  }
  // The next n values of `tick`; a settled glide just repeats its value.
  inline void ticks(float* out, uint32_t n) {
    if (settled()) std::fill_n(out, n, value);
    else
      for (uint32_t j = 0; j < n; ++j) out[j] = tick();
  }
};

}  // namespace dsp::common
