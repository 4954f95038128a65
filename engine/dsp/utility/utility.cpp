/*
 * Applies a signed, gliding gain to each channel after a short ring-buffer delay, then optionally
 * averages the two into mono. `set_params` turns the map into ready values, so `process` only
 * picks a loop. The delay is counted at the stored rate, so `set_params` has to follow `prepare`.
 */
#include "engine/dsp/utility/utility.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/param_read.h"

namespace dsp::utility {

namespace {
// Row numbers into `kUtilityParams`; the order must match that table.
enum Row { kGain, kDelay, kPolarity, kMono };
const auto& R = kUtilityParams;
constexpr float kGlideSeconds = 0.02f;

struct Signs {
  float left, right;
};
// Polarity mode by its nearest whole number (halves away from zero); unknown modes are normal.
Signs signs_of(float polarity) {
  switch (static_cast<long>(std::lround(polarity))) {
    case 1: return {-1.0f, -1.0f};
    case 2: return {-1.0f, 1.0f};
    case 3: return {1.0f, -1.0f};
    default: return {1.0f, 1.0f};
  }
}
}  // namespace

Utility::Utility() {
  gain_.value = gain_.target = 1.0f;
  gain_.step = common::Smoother::step_for(kGlideSeconds, sample_rate_);
}

void Utility::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  gain_.step = common::Smoother::step_for(kGlideSeconds, sample_rate);
  gain_placed_ = false;
  reset();
}

void Utility::set_params(const ParamMap& map) {
  gain_.target = common::db_to_amp(std::clamp(common::read_param(map, R[kGain]), -24.0f, 24.0f));
  const float ms = std::clamp(common::read_param(map, R[kDelay]), 0.0f, 20.0f);
  // 20 ms at 48000 Hz is 960 samples; the cap at `kMask` is reached only from about 204750 Hz.
  const float samples = std::round(ms * 0.001f * sample_rate_);
  // Written so that a NaN gives 0 rather than an undefined conversion.
  delay_ = samples >= float(kMask) ? kMask : samples > 0.0f ? static_cast<uint32_t>(samples) : 0u;
  const float polarity = common::read_param(map, R[kPolarity]);
  // `lround` has no defined result for NaN or infinity, so those take normal polarity.
  const Signs s = std::isfinite(polarity) ? signs_of(polarity) : Signs{1.0f, 1.0f};
  sign_l_ = s.left;
  sign_r_ = s.right;
  mono_ = common::read_switch(map, R[kMono]);
  if (!gain_placed_) {
    gain_.jump();
    gain_placed_ = true;
  }
}

void Utility::reset() {
  std::fill(std::begin(buf_l_), std::end(buf_l_), 0.0f);
  std::fill(std::begin(buf_r_), std::end(buf_r_), 0.0f);
  write_ = 0;
  gain_.jump();
}

// The template flag settles the mono choice once per block, not per sample.
template <bool kMono>
void Utility::run(float* left, float* right, uint32_t frames) {
  const uint32_t d = delay_;
  const float sl = sign_l_, sr = sign_r_;
  uint32_t w = write_;
  for (uint32_t i = 0; i < frames; ++i) {
    buf_l_[w] = left[i];
    buf_r_[w] = right[i];
    // With d = 0 the sample just written is read back: no delay.
    const uint32_t r = (w - d) & kMask;
    // One tick per frame, shared by both channels, keeps the glide time right and the stereo
    // balance steady.
    const float g = gain_.tick();
    const float a = g * (sl * buf_l_[r]);
    const float b = g * (sr * buf_r_[r]);
    if (kMono) {
      // Halving keeps two equal channels at their level; with one side flipped they cancel.
      left[i] = right[i] = (a + b) * 0.5f;
    } else {
      left[i] = a;
      right[i] = b;
    }
    w = (w + 1) & kMask;
  }
  write_ = w;
}

void Utility::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  common::ScopedFlushDenormals no_denormals;
  if (mono_) run<true>(left, right, frames);
  else run<false>(left, right, frames);
}

}  // namespace dsp::utility
