#pragma once
// tanh for curves evaluated per sample, inline and vectorisable where the library call is not:
// below |x| = 0.55 its odd Taylor series to x^17, above it 1 - 2 / (e^2|x| + 1) on the
// polynomial e^x of level.h, with the sign of x. Absolute error below 6e-8 (half a float step
// at 1) everywhere; exactly +-1 from |x| = 9.1 on, 0 at 0.
#include <cmath>

#include "engine/dsp/common/level.h"
#include "engine/dsp/common/select.h"

namespace dsp::common {

inline float fast_tanh(float x) {
  const float a = std::fabs(x);
  const float e = fast_exp(2.0f * a);
  const float far = 1.0f - 2.0f / (e + 1.0f);
  const float a2 = a * a;
  const float near =
      a * (1.0f + a2 * (-0.33333333f + a2 * (0.13333333f + a2 * (-0.053968254f + a2 * (0.021869488f +
           a2 * (-0.0088632355f + a2 * (0.0035921280f + a2 * (-0.0014558344f + a2 * 0.00059002744f))))))));
  return std::copysign(select(a < 0.55f, near, far), x);
}

}  // namespace dsp::common
