#pragma once
// Level conversions of the dynamics devices. Levels are floored at 1e-9 (-180 dB) so that
// silence gives a finite number.
#include <algorithm>
#include <cmath>

namespace dsp::common {

inline float amp_to_db(float amp) { return 20.0f * std::log10(std::max(amp, 0.000000001f)); }
inline float db_to_amp(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace dsp::common
