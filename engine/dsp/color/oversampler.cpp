#include "engine/dsp/color/oversampler.h"

#include <algorithm>

namespace dsp::color {

void Oversampler::set(uint32_t factor, float sample_rate) {
  const uint32_t f = std::clamp<uint32_t>(factor, 1, 4);
  if (f == factor_ && sample_rate == sample_rate_) return;
  factor_ = f;
  sample_rate_ = sample_rate;
  const float fc = std::min(0.45f * sample_rate, 22000.0f);
  const float design_rate = sample_rate * float(f);
  for (int i = 0; i < kSections; ++i) {
    up_[i].set(FilterKind::LowPass, design_rate, fc, kQ[i], 0.0f);
    up_[i].clear();
    down_[i] = up_[i];
  }
}

void Oversampler::clear() {
  for (Biquad& b : up_) b.clear();
  for (Biquad& b : down_) b.clear();
}

void Oversampler::copy_state(const Oversampler& other) {
  for (int i = 0; i < kSections; ++i) {
    up_[i].s1 = other.up_[i].s1;
    up_[i].s2 = other.up_[i].s2;
    down_[i].s1 = other.down_[i].s1;
    down_[i].s2 = other.down_[i].s2;
  }
}

}  // namespace dsp::color
