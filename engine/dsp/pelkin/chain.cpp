/*
 * Computes the filter coefficients used by svf_tick and runs the crush stage in place on both
 * channels.
 */
#include "engine/dsp/pelkin/chain.h"

#include <numbers>

namespace dsp::pelkin::engine {

SvfCoeffs svf_coeffs(float cutoff, float resonance, float sample_rate) {
  SvfCoeffs c;
  const float g = float(std::tan(std::numbers::pi * double(cutoff) / double(sample_rate)));
  // The damping falls from 2 at zero resonance to 0.1 at full, and stays positive.
  c.k = 2.0f - 1.9f * resonance;
  c.a1 = 1.0f / (1.0f + g * (g + c.k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  return c;
}

void Crush::run(float* l, float* r, uint32_t n, float crush) {
  const double hold = double(crush) * double(crush) * 24.0 + 1.0;
  const float q = std::exp2(15.0f - 12.0f * crush);
  for (uint32_t i = 0; i < n; ++i) {
    counter += 1.0;
    if (counter >= hold) {
      // Keeping the remainder makes fractional holds average out: crush 0.25 gives 2.5, so values
      // last 3 and 2 frames in turn.
      counter -= hold;
      held[0] = std::round(q * l[i]) / q;
      held[1] = std::round(q * r[i]) / q;
    }
    l[i] = held[0];
    r[i] = held[1];
  }
}

}  // namespace dsp::pelkin::engine
