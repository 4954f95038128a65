#pragma once
// The shimmer's eight network lines over a run of samples, vectorised (Google Highway, dispatched
// at run time): the modulated reads of every line, and the Hadamard mix and the writes, each with
// the arithmetic of the sample-by-sample evaluation, so the results are the same bits. The lines
// are `size` long (a power of two), one after the other.
#include <cstdint>

namespace dsp::ondril::fx {

inline constexpr uint32_t kShimmerRun = 64;  // the most samples of one run

// y[j kShimmerRun + i] = read_delay(line j, size, (w + i) mod size, max(len[j] + depth (ps[i]
// cos_j + pc[i] sin_j), 2)) for i < n, with cos_j and sin_j those of j x 45 degrees.
void shimmer_reads(const float* lines, uint32_t size, uint32_t w, const float* len, float depth, const float* ps,
                   const float* pc, float* y, uint32_t n);

// Line j at (w + i) mod size becomes u[i] + (g[j] + (1 - g[j]) f[i]) x 0.3535534 x h_j + 1e-20 for
// i < n, h the Hadamard mix (three butterfly passes) of o[. kShimmerRun + i].
void shimmer_writes(float* lines, uint32_t size, uint32_t w, const float* o, const float* u, const float* f,
                    const float* g, uint32_t n);

}  // namespace dsp::ondril::fx
