#pragma once
// Values below 1e-20 in magnitude written into recursive state (delay lines, filter memories,
// envelopes) are stored as 0, so that a decaying tail ends in exact zeros instead of passing
// through subnormal numbers.
#include <cmath>

namespace dsp::common {

inline float flush(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

}  // namespace dsp::common
