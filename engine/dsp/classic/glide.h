#pragma once
// The parameter glide of the character devices (opto, FET, clipper): a one-pole step toward the
// target that lands on it exactly once it is within 1e-7 (or once a step no longer moves it), so a
// settled value never creeps through denormal territory and a switch that glides ends on exactly
// 0 or 1.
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
    // A step too small to move the value in 32-bit floats lands on the target too: near 1 that
    // happens some 3e-5 short of it, and a switch or a mix would otherwise stop there for good.
    const float next = value + d * coef;
    value = (std::fabs(d) < 0.0000001f || next == value) ? target : next;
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
