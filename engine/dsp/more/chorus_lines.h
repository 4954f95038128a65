#pragma once
// The chorus's two delay lines over a run of samples, vectorised (Google Highway, dispatched at
// run time): each sample's read position from its delay, the interpolated reads and the writes of
// input plus feedback, with the arithmetic of the per-sample loop so that the output is the same.
#include <cstdint>

namespace dsp::more {

struct ChorusRun {
  float* line[2] = {nullptr, nullptr};  // left, right
  uint32_t n = 0;                        // samples per line
  uint32_t w = 0;                        // write index
  float longest = 0.0f;                  // the longest delay in samples (n - 2)
  float sample_rate = 48000.0f;
  float depth = 0.0f;     // ms
  float feedback = 0.0f;
};

// Runs m samples: the base delays (ms), the modulators' sines per channel and the inputs in; the
// wet reads out. Advances r.w.
void chorus_lines(ChorusRun& r, const float* base, const float* sine_l, const float* sine_r, const float* xl,
                  const float* xr, float* wet_l, float* wet_r, uint32_t m);

}  // namespace dsp::more
