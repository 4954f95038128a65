#pragma once
// The one-pole parameter smoother of the colour, time and modulation devices: the first target a
// device receives becomes the value at once (so the first parameter map takes effect without a
// glide) and later targets are glided to by value += (target - value) x coefficient per step.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dsp {

struct ParamSmoother {
  float value = 0.0f;
  float target = 0.0f;
  float coefficient = 0.001f;  // until the owning device is prepared
  bool primed = false;

  // Coefficient for a time constant of `seconds` at `rate` steps per second.
  static float coefficient_for(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (seconds * rate)); }

  void set_target(float t) {
    target = t;
    if (!primed) {
      value = t;
      primed = true;
    }
  }
  inline float step() {
    value += (target - value) * coefficient;
    return value;
  }
  // True when a step no longer moves the value (it reached the target, or stalled within rounding
  // short of it): every later step returns the same value until the target changes.
  bool settled() const { return value + (target - value) * coefficient == value; }
  // The next m values, written `stride` floats apart: the same values as m calls of `step`.
  inline void steps(float* out, uint32_t m, uint32_t stride = 1) {
    if (settled()) {
      if (stride == 1)
        std::fill_n(out, m, value);
      else
        for (uint32_t i = 0; i < m; ++i) out[i * stride] = value;
      return;
    }
    for (uint32_t i = 0; i < m; ++i) out[i * stride] = step();
  }
};

}  // namespace dsp
