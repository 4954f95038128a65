#pragma once
// The synth's output stage over a chunk in vector lanes (Google Highway, dispatched at run
// time): the level ramp, the soft clip and the chunk's peak, by the scalar stage's arithmetic.
#include <cstdint>

namespace dsp::ondril::synth {

// For i < n: x *= prev + (gain - prev) * (i + 1) / n on both channels, then `soft_clip` when
// `clip`. Answers the largest |x| of both channels after the stage (values that are not a
// number passed over, as a running std::max from 0 does).
float level_and_clip(float* left, float* right, uint32_t n, float prev, float gain, bool clip) noexcept;

}  // namespace dsp::ondril::synth
