#pragma once
// The downward compressor's static curve: how many dB of reduction a level `over` dB above the
// threshold asks for, with a quadratic knee `knee` dB wide centred on the threshold.
#include <algorithm>
#include <cmath>

#include "engine/dsp/common/select.h"

namespace dsp::common {

// slope = 1 - 1 / ratio. Inside the knee (2|over| <= knee) the curve is the parabola that meets
// 0 at over = -knee/2 and the straight line slope x over at +knee/2; a knee of 0 is a hard knee.
// Both branches are computed and one chosen, since `over` jumps around on every sample.
inline float knee_reduction_db(float over, float slope, float knee) {
  const float u = over + knee * 0.5f;
  const float soft = slope * u * u / (2.0f * std::max(knee, 0.000001f));
  const float hard = select(over > 0.0f, slope * over, 0.0f);
  return select((knee > 0.0f) & (2.0f * std::fabs(over) <= knee), soft, hard);
}

}  // namespace dsp::common
