#pragma once
// The parameter glide of the character devices (opto, FET, clipper): a one-pole step toward the
// target that lands on it exactly once it is within 1e-7, so a settled value never creeps through
// denormal territory and a switch that glides ends on exactly 0 or 1.
#include <cmath>

namespace dsp::classic::character {

struct Glide {
  float value = 0.0f;
  float target = 0.0f;
  float coef = 0.001f;  // step size per sample: value += (target - value) * coef

  constexpr Glide() = default;
  constexpr explicit Glide(float v) : value(v), target(v) {}

  inline float step() {
    const float d = target - value;
    if (std::fabs(d) < 0.0000001f)
      value = target;
    else
      value += d * coef;
    return value;
  }
  void jump() { value = target; }
};

// exp(-2 pi 5 / rate): the 5 Hz high-pass that keeps the asymmetric curves' DC off the output.
struct DcBlock {
  float prev_in = 0.0f, prev_out = 0.0f;

  inline float run(float y, float coef) {
    float out = (y - prev_in) + coef * prev_out;
    if (std::fabs(out) < 1e-20f) out = 0.0f;
    prev_in = y;
    prev_out = out;
    return out;
  }
  void clear() { prev_in = prev_out = 0.0f; }
};

}  // namespace dsp::classic::character
