#pragma once
// Curves of the rack distortion over runs of values in vector lanes (Google Highway, dispatched
// at run time).
#include <cstdint>

namespace dsp::ondril::fx {

// v[k] = comp * warm(gain * v[k]) for k < n, warm(z) = 1 - e^-z above zero and
// (1 - e^0.7z) / -0.7 below, with Highway's float exponential (within a float step or two of the
// library's; the distortion's output stays within -120 dBFS of the library curve's).
void warm_curve_span(float* v, uint32_t n, float gain, float comp) noexcept;

}  // namespace dsp::ondril::fx
