#pragma once
// One short FIR evaluated for a run of consecutive samples at once, and the largest of a run of
// values: the two loops a detector runs over a chunk of samples.
//
// A dot product per sample (taps times the newest inputs) is latency-bound and ends in a
// horizontal sum; evaluating it for eight neighbouring samples together keeps eight independent
// sums in vector lanes, each still added in tap order from zero, so every result is the same
// float the per-sample loop gives.
#include <cstdint>
#include <limits>

#include "engine/dsp/common/select.h"

namespace dsp::common {

// out[i] = taps[0] x[i] + taps[1] x[i + 1] + ... for i < n, summed in that order from zero;
// with `Newest` the taps run backwards over the window instead: taps[0] x[i + N - 1] + ...
template <int N, bool Newest = false>
inline void dot_across(const float* __restrict taps, const float* __restrict x, float* __restrict out, uint32_t n) {
  // Eight lanes as one generic vector: the compiler maps it onto whatever registers the target
  // has (two SSE registers on baseline x86-64, one AVX register, two NEON registers).
  typedef float Lanes __attribute__((vector_size(32)));
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes acc = {};
    for (int k = 0; k < N; ++k) {
      Lanes w;
      __builtin_memcpy(&w, x + i + (Newest ? N - 1 - k : k), sizeof w);
      acc += taps[k] * w;
    }
    __builtin_memcpy(out + i, &acc, sizeof acc);
  }
  for (; i < n; ++i) {
    float acc = 0.0f;
    for (int k = 0; k < N; ++k) acc += taps[k] * x[i + (Newest ? N - 1 - k : k)];
    out[i] = acc;
  }
}

// The largest of x[0 .. n), -infinity for none; a NaN never wins a comparison, so NaNs are
// passed over.
inline float max_in(const float* x, uint32_t n) {
  float m[8];
  for (int l = 0; l < 8; ++l) m[l] = -std::numeric_limits<float>::infinity();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int l = 0; l < 8; ++l) m[l] = max_of(m[l], x[i + l]);
  for (; i < n; ++i) m[0] = max_of(m[0], x[i]);
  for (int l = 1; l < 8; ++l) m[0] = max_of(m[0], m[l]);
  return m[0];
}

}  // namespace dsp::common
