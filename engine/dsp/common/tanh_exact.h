#pragma once
// tanh giving the same floats as the C library's tanhf on this platform (its long-standing
// algorithm: tanh from expm1 of twice the magnitude, expm1 by argument reduction and a rational
// core), inline and per span, so that stages whose output feeds high-passes with poles near 1
// keep the values they had with the library call: in 32-bit floats such a section turns a
// one-step change of its input into a change near -60 dBFS of its output, so an approximation,
// however close, would move the output's low end audibly, while these floats leave it unchanged.
//
// `tanh_exact_span` runs a vector of values at a time through Highway (sixteen lanes where the CPU
// has AVX-512), every finite value in the lanes, and a vector that holds a NaN one by one; Highway
// sources that compute the values they take the tanh of include tanh_exact-inl.h for the same
// lanes (`TanhExactLanes`) inside their own passes.
#include <cstddef>

namespace dsp::common {

float tanh_exact(float x) noexcept;

// out[i] = tanh_exact(in[i]) for i < n; `out` may be `in`.
void tanh_exact_span(const float* in, float* out, size_t n) noexcept;

}  // namespace dsp::common
