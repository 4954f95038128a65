#pragma once
// A chain of biquad sections run over a run of samples, for one channel or for two channels at
// once, giving the same floats as ticking the sections in order sample by sample.
//
// Sample by sample a chain is bound by the latency of each section's recursion, one section after
// the other. Here the sections sit in the lanes of one eight-float vector and the samples move
// through them like a bucket brigade: at step t lane k works on sample t - k, so every section
// ticks at once. Each lane does the multiplies and adds of `Biquad::tick` in its order (no fused
// steps), so every value is the float the per-sample loop gives; during the first and last steps
// of a run the lanes without a sample keep their state.
#include <cstdint>

#include "engine/dsp/biquad.h"

namespace dsp::common {

inline constexpr int kCascadeMax = 8;

// Runs sections[0 .. count) (count 0 .. 8) over io[0 .. n) in place; the states advance.
void cascade_run(Biquad* sections, int count, float* io, uint32_t n) noexcept;

// The same for two chains of `count` sections each, a over io_a and b over io_b, in one pass.
void cascade_run2(Biquad* a, Biquad* b, int count, float* io_a, float* io_b, uint32_t n) noexcept;

// `cascade_run2` that also writes the outputs of section `tap` (0 .. count - 1) of each chain, the
// values entering the next section, to tap_a and tap_b.
void cascade_run2_tap(Biquad* a, Biquad* b, int count, int tap, float* io_a, float* io_b, float* tap_a, float* tap_b,
                      uint32_t n) noexcept;

// The same for four chains of `count` sections each, chain k over io[k], in one pass: four
// recursions in flight where two would leave the vector unit waiting on each step.
void cascade_run4(Biquad* const* chains, int count, float* const* io, uint32_t n) noexcept;

}  // namespace dsp::common
