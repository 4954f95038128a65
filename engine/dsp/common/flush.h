#pragma once
// Values below 1e-20 in magnitude written into recursive state (delay lines, filter memories,
// envelopes) are stored as 0, so that a decaying tail ends in exact zeros instead of passing
// through subnormal numbers.
#include <cmath>

namespace dsp::common {

inline float flush(float v) { return std::fabs(v) < 1e-20f ? 0.0f : v; }

// For a device output: the 1e-20 offsets that keep recursive state out of subnormal numbers leave
// a residue near 1e-20 in an output after the input falls silent; outputs below 1e-15 (about
// -300 dBFS) are written as an exact 0.
inline float flush_output(float v) { return std::fabs(v) < 1e-15f ? 0.0f : v; }

}  // namespace dsp::common
