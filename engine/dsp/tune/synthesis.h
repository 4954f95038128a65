#pragma once
// The pitch corrector's per-sample path over a chunk, compiled once per vector target (Google
// Highway, dispatched at run time): for each sample the analysis (`Tune::input_sample`), then the
// grain synthesis, mix and trim in place, with the values its traces take.
#include <cstdint>

namespace dsp::tune {

class Tune;

// x^2 (3 - 2x) of x clamped to 0..1: the fades and the grain window.
inline float smooth01(float x) noexcept {
  x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
  return x * x * (3.0f - 2.0f * x);
}

// The traces' values of each sample of a chunk (at most `kChunk` samples).
struct SynthesisTraces {
  static constexpr uint32_t kChunk = 256;
  float input[kChunk], sung[kChunk], tuned[kChunk], target[kChunk];
};

// Runs m samples (at most SynthesisTraces::kChunk) at the tune's time `now` onwards, in place,
// advancing `now`.
void synthesis(Tune& tune, float* left, float* right, uint32_t m, SynthesisTraces& out);

}  // namespace dsp::tune
