#pragma once
// The oversampler's chains over a run of samples, one, two or four at once (Google Highway, dispatched
// at run time), with the chain inputs made and the kept values picked in the same pass.
//
// Each chain is six biquad sections run over F n high-rate steps. A stuffed chain (the way up)
// takes x[i] F + 1e-20 at step F i and 1e-20 at the steps between; an offset chain (the way
// down) takes v[t] + 1e-20. Every section ticks as `Biquad::tick` does, with no fused steps, so
// the values are the floats of ticking the sections in order sample by sample.
//
// On sixteen-float vectors (AVX-512) two chains share one vector: the sections of one in lanes
// 0 .. 5, of the other in lanes 9 .. 14, the samples moving through the lanes like a bucket
// brigade (at step t a lane with section k works on sample t - k); four chains run as two such
// pairs side by side. Each step of a section waits on its own last step through four roundings
// (a1 y, the difference, the added state, then b0 x plus that state), 16 cycles at 4 cycles an
// operation: that recursion, not the arithmetic, sets the pace. One chain, and any count on
// narrower vectors, runs through common::cascade_run .. cascade_run4 (one 8-lane vector a chain).
#include <cstdint>

#include "engine/dsp/biquad.h"

namespace dsp::color {

inline constexpr int kOversamplerSections = 6;

struct OversamplerChain {
  Biquad* sections = nullptr;  // six, whose states advance
  const float* src = nullptr;  // stuffed: n input samples; offset: F n high-rate values
  float* dst = nullptr;        // F n outputs (may be src for an offset chain)
  float* pick = nullptr;       // if set: pick[i] = dst[F i]
  bool stuffed = false;
};

// Runs chains[0 .. count) (count 1, 2 or 4) over n input samples at factor f (2 .. 4).
void oversampler_chains(const OversamplerChain* chains, int count, uint32_t n, uint32_t f) noexcept;

}  // namespace dsp::color
