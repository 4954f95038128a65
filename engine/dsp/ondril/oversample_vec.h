#pragma once
// The oversampler's filter sums for many outputs at once, one output per vector lane (Google
// Highway, dispatched at run time). Each output sums its products in the lanes and order of the
// per-output `phase_dot` and `dot` of oversample.h, so the floats are theirs.
#include <cstdint>

namespace dsp::ondril::oversample {

// Reads past the last output's window by up to this many values: the arrays handed in hold
// that many more (their values are never used).
inline constexpr uint32_t kVecPad = 32;

// out[i] = phase_dot(taps, window of output i, lanes, count) for i < n, where output i's window
// (newest first) is real[base + i], real[base + i - 1], ...
void phase_dots(const float* taps, uint32_t lanes, uint32_t count, const float* real, uint32_t base, uint32_t n,
                float* out) noexcept;

// out[j] = dot(taps, window of output j, count) for j < outs, where output j's window (newest
// first) is s[base + 2 j], s[base + 2 j - 1], ... of a stream s given as its even-indexed values
// `even` (s[2 p] = even[p]) and odd-indexed ones `odd` (s[2 p + 1] = odd[p]); base >= count - 1.
void decim_dots(const float* taps, uint32_t count, const float* even, const float* odd, uint32_t base, uint32_t outs,
                float* out) noexcept;

}  // namespace dsp::ondril::oversample
