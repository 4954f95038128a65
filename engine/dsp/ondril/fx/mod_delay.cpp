/*
 * Mixes each channel with a copy of itself read from a delay line at a sine-swept distance. `run`
 * picks the one-voice or two-voice instance of `process`, which reads the lines, then writes input
 * plus feedback at the shared position `w_`. Position and phase persist between calls, so the
 * sweep continues across blocks.
 */
#include "engine/dsp/ondril/fx/mod_delay.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"

namespace dsp::ondril::fx {

ModDelay::ModDelay(uint32_t voices) : voices_(voices < 2 ? 1u : 2u) { prepare(0, 48000.0f); }

void ModDelay::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  // At 48000 Hz this asks for 3368 samples, which becomes a line of 4096.
  const uint32_t n = uint32_t(std::floor(0.07 * double(sample_rate))) + 8;
  for (Ring& r : line_) r.allocate(n);
  w_ = 0;
}

void ModDelay::reset() {
  for (Ring& r : line_) r.clear();
}

template <uint32_t Voices>
void ModDelay::process(const float* p, float* left, float* right, uint32_t n) {
  const float step = p[0] / sample_rate_;
  const float width = sample_rate_ * p[1] / 1000.0f, base = sample_rate_ * p[2] / 1000.0f;
  const float feedback = p[3], mix = p[4];
  const float top = float(line_[0].size() - 4);
  const uint32_t mask = line_[0].mask;
  constexpr float kTwoPi = float(2.0 * M_PI);
  constexpr float kScale = 1.0f / float(Voices);
  float* lines[2] = {line_[0].m.data(), line_[1].m.data()};
  float* io[2] = {left, right};
  for (uint32_t i = 0; i < n; ++i) {
    phase_ += step;
    // One subtraction is enough to wrap as long as the rate is below the sample rate.
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    for (uint32_t c = 0; c < 2; ++c) {
      const float offset = c == 0 ? 0.0f : 0.25f;
      float t = 0.0f;
      for (uint32_t v = 0; v < Voices; ++v) {
        const float s = std::sin(kTwoPi * (phase_ + offset + 0.5f * float(v)));
        // The slot at `w_` is written only after the reads, hence a delay of at least one sample.
        // At 48000 Hz, depth 5 ms and base 10 ms sweep the delay from 480 to 720 samples.
        const float d = std::min(std::max(base + width * (0.5f + 0.5f * s), 1.0f), top);
        t += line_[c].read(w_, d);
      }
      t *= kScale;
      const float x = io[c][i];
      lines[c][w_] = x + feedback * t + 1e-20f;
      io[c][i] = x + mix * (t - x);
    }
    w_ = (w_ + 1) & mask;
  }
}

void ModDelay::run(std::span<const float> params, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (params.size() < kParams) common::broken_invariant("a modulated delay got fewer than five parameters");
  const uint32_t n = uint32_t(std::min(left.size(), right.size()));
  if (voices_ == 2)
    process<2>(params.data(), left.data(), right.data(), n);
  else
    process<1>(params.data(), left.data(), right.data(), n);
}

}  // namespace dsp::ondril::fx
