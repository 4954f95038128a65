/*
 * Computes the ladder's magnitude at one frequency from its transfer function, without running
 * samples or touching any filter state.
 */
#include "engine/dsp/zorvik/ladder.h"

#include <algorithm>
#include <complex>

namespace dsp::zorvik::ladder {

Response Ladder::response(int tap, double freq, double cutoff, double rate, double k, double comp) {
  using C = std::complex<double>;
  const double g = coef(cutoff, rate);
  const double w = 2.0 * std::numbers::pi * std::min(freq / rate, 0.4999);
  const C zi = std::polar(1.0, -w);  // z^-1
  const C h1 = g * (1.0 + zi) / ((1.0 + g) - (1.0 - g) * zi);
  const int stages = std::clamp(tap, 0, 3) + 1;
  // The resonance loop closes around all four stages whichever tap is heard, so h1^4 is needed
  // even for tap 0.
  const C h4 = h1 * h1 * h1 * h1;
  Response r;
  r.bare = std::pow(std::abs(h1), stages);
  r.passband = 1.0 + k * comp;
  r.magnitude = r.passband * r.bare / std::abs(1.0 + k * h4);
  return r;
}

}  // namespace dsp::zorvik::ladder
