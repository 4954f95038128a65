#pragma once
// Recordings reach the analysis as they are: a not-a-number or infinite sample counts as 0, so
// that no such value reaches a spectrum, a sum or a sort.
#include <cmath>

namespace analysis {

inline float finite_or_zero(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace analysis
