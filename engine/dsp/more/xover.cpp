/*
 * Computes the coefficients of both filter pairs of a crossover from one frequency.
 */
#include "engine/dsp/more/xover.h"

#include <algorithm>
#include <cmath>

namespace dsp::more {

void Xover::set(float sample_rate, float freq_hz) {
  const float f = std::min(std::max(freq_hz, 10.0f), 0.49f * sample_rate);
  const float w = f * 6.2831855f / sample_rate;
  const float c = std::cos(w);
  const float alpha = std::sin(w) / 1.4142f;  // Q = 1 / 1.4142: Butterworth
  const float a0 = 1.0f + alpha;
  // Both pairs share these feedback terms; allpass_section depends on that, since it builds its
  // section from lp1 alone.
  const float a1 = -2.0f * c / a0;
  const float a2 = (1.0f - alpha) / a0;
  for (Biquad* b : {&lp1, &lp2}) {
    b->b0 = b->b2 = (1.0f - c) * 0.5f / a0;
    b->b1 = (1.0f - c) / a0;
    b->a1 = a1;
    b->a2 = a2;
  }
  for (Biquad* b : {&hp1, &hp2}) {
    b->b0 = b->b2 = (1.0f + c) * 0.5f / a0;
    b->b1 = -(1.0f + c) / a0;
    b->a1 = a1;
    b->a2 = a2;
  }
}

}  // namespace dsp::more
