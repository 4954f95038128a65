#pragma once
// The low and high cut of the reverbs' wet signal: cookbook low- or high-pass sections with
// alpha = sin(w0) / 1.414, the frequency held in 10 Hz .. 0.49 x rate. Raising to 10 first and
// then lowering to 0.49 x rate keeps the design defined at rates below about 20.4 Hz, where that
// range is empty. States are kept.
#include <algorithm>
#include <cmath>

#include "engine/dsp/biquad.h"

namespace dsp::space {

inline void design_cut(Biquad& b, bool high_pass, float sample_rate, float freq_hz) {
  const float f = std::min(std::max(freq_hz, 10.0f), 0.49f * sample_rate);
  const float w0 = 6.2831855f * f / sample_rate;
  const float c = std::cos(w0);
  const float alpha = std::sin(w0) / 1.414f;
  const float a0 = 1.0f + alpha;
  if (high_pass) {
    b.b0 = b.b2 = (1.0f + c) / 2.0f / a0;
    b.b1 = -(1.0f + c) / a0;
  } else {
    b.b0 = b.b2 = (1.0f - c) / 2.0f / a0;
    b.b1 = (1.0f - c) / a0;
  }
  b.a1 = -2.0f * c / a0;
  b.a2 = (1.0f - alpha) / a0;
}

}  // namespace dsp::space
