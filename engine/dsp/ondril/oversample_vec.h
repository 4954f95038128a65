#pragma once
// The oversampler's polyphase filter sums, one output per vector lane (Google Highway, dispatched
// at run time).
#include <cstdint>

namespace dsp::ondril::oversample {

// The most lanes the sums use: whole vectors past a run's last output stay inside its line.
inline constexpr uint32_t kMaxLanes = 16;

// One product of a filter sum: `tap` times the value at base[offset + i] for output i.
struct DotTerm {
  float tap;
  int32_t offset;
};

// out[i] for i < n, each the sum of terms[0 .. count) at output i in one fixed order: term m
// into partial sum m mod `partials` (4 or 8) while m < main (a multiple of `partials`), the
// others into a tail summed from zero, then the partial sums added pairwise
// (((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7))) and the tail last; separate multiplies and
// adds throughout. Reads base[offset + i] for i up to n rounded up to kMaxLanes.
void dots(const DotTerm* terms, uint32_t count, uint32_t main, uint32_t partials, const float* base, uint32_t n,
          float* out) noexcept;

// `dots` of two filters with four partial sums each whose products meet the same values
// (a[m].offset == b[m].offset for m < count_b), count_a >= count_b, in one pass.
void dot_pair(const DotTerm* a, const DotTerm* b, uint32_t count_a, uint32_t count_b, uint32_t main,
              const float* base, uint32_t n, float* out_a, float* out_b) noexcept;

// `dots` of two filters with eight partial sums, `count` products each, where product m of b
// meets the value product m + 2 of a meets (b[m].offset == a[m + 2].offset), in one pass.
void dot_shifted2(const DotTerm* a, const DotTerm* b, uint32_t count, uint32_t main, const float* base, uint32_t n,
                  float* out_a, float* out_b) noexcept;

}  // namespace dsp::ondril::oversample
