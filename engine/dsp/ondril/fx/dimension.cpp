/*
 * Thickens a stereo block in place by adding four swept, delayed copies of each channel to that
 * channel. `run` writes each input frame at the shared write position and then reads the taps
 * behind it, so both lines need the same size and must be allocated first, which the constructor
 * sees to. Write position and phase carry over between calls, so the sweep continues across block
 * edges.
 */
#include "engine/dsp/ondril/fx/dimension.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"

namespace dsp::ondril::fx {

Dimension::Dimension() { prepare(0, 48000.0f); }

void Dimension::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  // The longest tap reaches 18 + 3.5 = 21.5 ms at amount 1, well within 60 ms. At 48000 Hz this
  // asks for 2888 samples, which become 4096.
  const uint32_t n = uint32_t(std::floor(0.06 * double(sample_rate))) + 8;
  for (Ring& r : line_) r.allocate(n);
  w_ = 0;
}

void Dimension::reset() {
  for (Ring& r : line_) r.clear();
}

void Dimension::run(std::span<const float> params, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (params.size() < kParams) common::broken_invariant("the dimension got fewer than three parameters");
  const float amount = params[0], step = params[1] / sample_rate_, mix = params[2];
  const uint32_t n = uint32_t(std::min(left.size(), right.size()));
  const float m = amount * 0.0035f, sr = sample_rate_;
  const uint32_t mask = line_[0].mask;
  constexpr float kTwoPi = float(2.0 * M_PI);
  float* ml = line_[0].m.data();
  float* mr = line_[1].m.data();
  for (uint32_t i = 0; i < n; ++i) {
    phase_ += step;
    phase_ -= std::floor(phase_);
    const float xl = left[i], xr = right[i];
    ml[w_] = xl;
    mr[w_] = xr;
    const float d0 = (0.006f + m * std::sin(kTwoPi * phase_)) * sr;
    const float d1 = (0.010f + m * std::sin(kTwoPi * (1.37f * phase_ + 0.25f))) * sr;
    const float d2 = (0.014f + m * std::sin(kTwoPi * (0.71f * phase_ + 0.5f))) * sr;
    const float d3 = (0.018f + m * std::sin(kTwoPi * (1.93f * phase_ + 0.75f))) * sr;
    const Ring &l = line_[0], &r = line_[1];
    const float wl = l.read(w_, d0) - 0.6f * l.read(w_, d1) + l.read(w_, d2) - 0.6f * l.read(w_, d3);
    const float wr = -0.6f * r.read(w_, d0) + r.read(w_, d1) - 0.6f * r.read(w_, d2) + r.read(w_, d3);
    left[i] = xl + mix * 0.5f * wl;
    right[i] = xr + mix * 0.5f * wr;
    w_ = (w_ + 1) & mask;
  }
}

}  // namespace dsp::ondril::fx
