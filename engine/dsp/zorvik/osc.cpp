#include "engine/dsp/zorvik/osc.h"

#include <algorithm>

namespace dsp::zorvik::osc {

namespace {

// The variable wave's thresholds are the single-precision values of 1/3 and 2/3.
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

float pulse_width(float centre, float shape, float pwm) {
  return std::clamp(centre + (shape - 0.5f) * 0.76f + pwm, 0.03f, 0.97f);
}

}  // namespace

Shape shape_of(int wave, float shape, float pwm) {
  switch (wave) {
    case 0: return {1.0f, 0.0f, 0.0f, 0.5f};
    case 1: return {0.5f, 0.5f, 0.0f, 0.5f};
    case 2: return {0.0f, 1.0f, 0.0f, 0.5f};
    case 3: return {0.0f, 0.0f, 1.0f, pulse_width(0.5f, shape, pwm)};
    case 4: return {0.0f, 0.0f, 1.0f, pulse_width(0.3f, shape, pwm)};
    case 5: return {0.0f, 0.0f, 1.0f, pulse_width(0.12f, shape, pwm)};
    default: break;
  }
  // Variable: triangle to saw, saw to square, then the square narrowing to a 6 % pulse.
  const float m = std::clamp(shape + pwm, 0.0f, 1.0f);
  if (m < kThird) return {1.0f - 3.0f * m, 3.0f * m, 0.0f, 0.5f};
  if (m < kTwoThirds) {
    const float n = 3.0f * (m - kThird);
    return {0.0f, 1.0f - n, n, 0.5f};
  }
  return {0.0f, 0.0f, 1.0f, 0.5f - 3.0f * (m - kTwoThirds) * 0.44f};
}

}  // namespace dsp::zorvik::osc
