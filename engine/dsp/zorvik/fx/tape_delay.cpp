#include "engine/dsp/zorvik/fx/tape_delay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/common/flush.h"
#include "engine/dsp/zorvik/beats.h"

namespace dsp::zorvik::fx {

float delay_seconds(double sync, double delay_ms, double tempo) {
  const double s = std::round(sync);
  if (s >= 1.0 && s < double(SYNC_BEATS.size()))
    return float(std::min(60.0 / std::max(tempo, 1.0) * SYNC_BEATS[size_t(s)], 2.0));
  return float(delay_ms / 1000.0);
}

float tone_coef(double tone_hz, double sample_rate) {
  return float(1.0 - std::exp(-2.0 * std::numbers::pi * tone_hz / sample_rate));
}

bool TapeDelay::prepare(float sample_rate) {
  if (!(sample_rate > 0.0f)) return false;
  rate_ = sample_rate;
  // 565.4867 = 2 pi x 90; held to 1 so that a rate below 565 Hz cannot make the one-pole diverge.
  low_coef_ = std::min(565.4867f / sample_rate, 1.0f);
  const size_t n = std::max<size_t>(size_t(std::floor(2.2 * double(sample_rate))) + 8, 16);
  buf_.assign(n, 0.0f);
  reset();
  return true;
}

void TapeDelay::reset() {
  std::fill(buf_.begin(), buf_.end(), 0.0f);
  write_ = 0;
  wow_phase_ = 0.0;
  time_ = 0.0f;
  tone_ = low_ = 0.0f;
}

float TapeDelay::read(float distance) const {
  const size_t n = buf_.size();
  // Positions in double: at 2.2 s of a high rate a float would keep a sixteenth of a sample.
  const double pos = double(write_) + double(n) - double(distance);
  const double base = std::floor(pos);
  const float frac = float(pos - base);
  // The distance is 1..n-3, so the position lies within one length past the write index.
  size_t i = size_t(base);
  if (i >= n) i -= n;
  const size_t j = i + 1 == n ? 0 : i + 1;
  return buf_[i] + (buf_[j] - buf_[i]) * frac;
}

void TapeDelay::step(float x, float target, float tone, float feedback, float level, float& left, float& right) {
  if (time_ <= 0.0f)
    time_ = target;
  else
    time_ += (target - time_) * 8.0f / rate_;
  wow_phase_ += 0.55 / double(rate_);
  if (wow_phase_ >= 1.0) wow_phase_ -= 1.0;
  const float wow = rate_ * 0.0009f * std::sin(float(2.0 * std::numbers::pi * wow_phase_));
  const float far = float(buf_.size() - 3);
  const float e1 = read(std::clamp(time_ + wow, 1.0f, far));
  const float e2 = read(std::clamp(1.012f * time_ + 0.8f * wow + 0.0007f * rate_, 1.0f, far));
  // Only the first head feeds the loop: a low-pass at the tone and a 90 Hz high-pass (the
  // difference from a 90 Hz low-pass of it), then the soft clipper.
  tone_ = common::flush(tone_ + tone * (e1 - tone_));
  low_ = common::flush(low_ + (tone_ - low_) * low_coef_);
  const float loop = sat((tone_ - low_) * feedback * 1.1f);
  buf_[write_] = common::flush(loop + x);
  write_ = write_ + 1 == buf_.size() ? 0 : write_ + 1;
  left = x + e1 * level;
  right = x + e2 * level;
}

}  // namespace dsp::zorvik::fx
