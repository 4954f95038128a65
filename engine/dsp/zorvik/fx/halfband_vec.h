#pragma once
// The half-band decimator's sums for many outputs at once, one output per vector lane (Google
// Highway, dispatched at run time). Each output sums its products in the order of
// `HalfBand::process`, so the floats are its floats.
#include <cstddef>

namespace dsp::zorvik::fx {

// Reads past the last output's window by up to this many values: the arrays handed in hold
// that many more (their values are never used).
inline constexpr size_t kHalfBandPad = 16;

// out[k] = 0.5 odd[k + 16] + sum over i of h[i] (even[k + 16 - i] + even[k + 17 + i]), the
// terms added in turn from i = 0, for k < outs: the filter over a stream s given as its
// even-indexed values (s[2 p] = even[p]) and odd-indexed ones (s[2 p + 1] = odd[p]), output k
// centred on s[2 k + 33].
void halfband_dots(const float* h, const float* even, const float* odd, size_t outs, float* out) noexcept;

}  // namespace dsp::zorvik::fx
