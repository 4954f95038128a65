#pragma once
// Curves of the rack distortion over runs of values in vector lanes (Google Highway, dispatched
// at run time).
#include <cstdint>

namespace dsp::ondril::fx {

// v[k] = comp * warm(gain * v[k]) for k < n, warm(z) = 1 - e^-z above zero and
// (1 - e^0.7z) / -0.7 below, the exponential in double precision rounded to float: within a
// float step of the library's, and the same float for nearly every value.
void warm_curve_span(float* v, uint32_t n, float gain, float comp) noexcept;

}  // namespace dsp::ondril::fx
