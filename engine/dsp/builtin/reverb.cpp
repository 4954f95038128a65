/*
 * Sums the input to mono, delays it, and feeds it to a separate bank of combs and allpasses per
 * channel, whose high-passed outputs are blended by width and mixed with the dry signal. Call
 * prepare first, then set_params, because the predelay limit and the filter design depend on the
 * buffer size and rate that prepare sets.
 */
#include "engine/dsp/builtin/reverb.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/space/cut_filter.h"

namespace dsp::builtin {

void Reverb::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  lines_.build(sample_rate);
  // A quarter of a second, 12000 samples at 48000 Hz. A rate too low for one sample leaves the
  // buffer empty, and process then returns with the audio unchanged.
  const float buffer = 0.25f * sample_rate;
  predelay_.assign(buffer >= 1.0f ? uint32_t(buffer) : 0u, 0.0f);
  predelay_pos_ = 0;
  traces_.prepare(sample_rate);
}

void Reverb::set_params(const ParamMap& map) {
  const float sr = sample_rate_;
  size_ = float(param_or(map, "size", 0.6));
  damping_ = float(param_or(map, "damping", 0.4));
  width_ = float(param_or(map, "width", 1.0));
  mix_ = float(param_or(map, "mix", 0.2));

  const float ms = float(param_or(map, "predelay_ms", 20.0));
  const float s_real = ms * 0.001f * sr;
  // Negative and non-finite times count as no predelay.
  const uint32_t s = s_real >= 1.0f ? uint32_t(std::min(s_real, 4294967040.0f)) : 0u;
  // The max with 2 keeps an empty buffer from wrapping below zero. At 48000 Hz a request of 300
  // ms, 14400 samples, is cut to 11999, and zero becomes one sample.
  const uint32_t most = uint32_t(std::max<size_t>(predelay_.size(), 2) - 1);
  predelay_len_ = s == 0 ? 1u : std::min(s, most);

  // The wet high-pass (Q 0.707).
  for (Biquad& b : highpass_) space::design_cut(b, true, sr, float(param_or(map, "low_cut", 200.0)));
}

void Reverb::reset() {
  lines_.clear();
  highpass_[0].clear();
  highpass_[1].clear();
  std::fill(predelay_.begin(), predelay_.end(), 0.0f);
}

void Reverb::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  if (predelay_.empty()) return;
  common::ScopedFlushDenormals no_denormals;
  // Size 0 to 1 maps to a feedback of 0.7 to 0.98, staying below 1 so that the combs decay.
  const float fb = 0.7f + 0.28f * size_;
  const float damp = 0.4f * damping_;
  const float wet1 = 0.5f + 0.5f * width_;
  const float wet2 = 0.5f - 0.5f * width_;
  const float mix = mix_;
  const uint32_t len = uint32_t(predelay_.size());
  for (uint32_t i = 0; i < frames; ++i) {
    const float xl = left[i], xr = right[i];
    // Read before the write below, so the delay is exactly predelay_len_ samples; adding len first
    // keeps the unsigned index from going negative.
    const float v = predelay_[(len - predelay_len_ + predelay_pos_) % len];
    predelay_[predelay_pos_] = (xl + xr) * 0.015f;
    if (++predelay_pos_ == len) predelay_pos_ = 0;

    float y[2];
    for (int c = 0; c < 2; ++c) {
      float sum = 0.0f;
      for (space::Comb& comb : lines_.combs[c]) sum += comb.tick(v, fb, damp);
      float r = sum;
      for (space::Ap& ap : lines_.allpasses[c]) r = ap.tick(r);
      y[c] = highpass_[c].tick(r);
    }
    traces_.push(reverb_trace::kInput, std::max(std::fabs(xl), std::fabs(xr)));
    const float wl = wet1 * y[0] + wet2 * y[1];
    const float wr = wet2 * y[0] + wet1 * y[1];
    traces_.push(reverb_trace::kWet, 3.0f * std::max(std::fabs(wl), std::fabs(wr)));
    left[i] = (1.0f - mix) * xl + mix * 3.0f * wl;
    right[i] = (1.0f - mix) * xr + mix * 3.0f * wr;
  }
}

}  // namespace dsp::builtin
