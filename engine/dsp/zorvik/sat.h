#pragma once
// The Zorvik soft clipper, shared by the ladder input, the mixer drive, the feedback path, the
// output drive, the tape delay's loop and the output stage: a rational curve that is linear near
// 0, reaches 1 at 3 and stays there.
#include <cmath>

namespace dsp::zorvik {

inline float sat(float x) {
  // Past 4.97 the answer is the sign exactly; the cut also keeps x * x from overflowing.
  if (std::fabs(x) > 4.97f) return std::copysign(1.0f, x);
  const float x2 = x * x;
  const float y = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
  return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}

}  // namespace dsp::zorvik
