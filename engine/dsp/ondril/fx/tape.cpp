/*
 * Slows the signal by recording it into a circular line per channel and reading at a growing lag
 * behind the write point. `prepare` sizes the lines, `run` works on local copies of the state and
 * stores them at the end, and `reset` silences everything. One engage level fades between live and
 * delayed sound.
 */
#include "engine/dsp/ondril/fx/tape.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/delay_read.h"

namespace dsp::ondril::fx {

// At 48000 Hz, 240000 + 8 rounds up to 262144. The limit of 1e8 keeps the conversion to an integer
// in range, and a rate that is zero, negative or NaN gives 8.
uint32_t Tape::line_length(float sample_rate) {
  const float frames = sample_rate > 0.0f ? std::floor(5.0f * sample_rate) : 0.0f;
  return std::bit_ceil(uint32_t(std::min(frames, 1.0e8f)) + 8u);
}

void Tape::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  len_ = line_length(sample_rate);
  lines_.assign(size_t(len_) * 2, 0.0f);
  write_ = 0;
  reset();
}

// write_ may stay where it is, since a line of zeros reads the same from any position.
void Tape::reset() {
  std::fill(lines_.begin(), lines_.end(), 0.0f);
  lag_ = 0.0f;
  engage_ = 0.0f;
  old_lag_ = 0.0f;
  jump_left_ = 0;
}

void Tape::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the tape stop got fewer than its parameter");
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the tape stop's right channel is shorter than its left");
  if (lines_.empty()) return;  // never prepared
  const float s = std::min(std::max(p[0], 0.0f), 1.0f);
  // A stop of 0.5 gives speed 0.25, so the lag grows by 0.75 samples per frame.
  const float v = (1.0f - s) * (1.0f - s);
  const float step = 1.0f / (0.02f * sample_rate_);
  const uint32_t fade = std::max(uint32_t(0.02f * sample_rate_), 1u);
  const float cap = float(len_ - 8);
  // The lag at which a jump starts: its crossfade then ends before the old read point reaches the
  // cap, as the lag grows by at most one sample per frame.
  const float jump_at = std::max(cap - float(fade), float(len_ / 2));
  const float half = float(len_ / 2);
  float* const bl = lines_.data();
  float* const br = lines_.data() + len_;
  const uint32_t mask = len_ - 1;
  float lag = lag_, engage = engage_, old_lag = old_lag_;
  uint32_t jump_left = jump_left_, w = write_;

  for (size_t i = 0; i < n; ++i) {
    const float xl = left[i], xr = right[i];
    // Recorded even while disengaged, so that a stop finds real history behind the write point.
    bl[w] = xl;
    br[w] = xr;
    float wet;
    // On release the lag holds still, so the delayed sound plays at normal speed while it fades;
    // the lag is cleared only once it is inaudible.
    if (s <= 0.001f) {
      engage = std::max(engage - step, 0.0f);
      wet = engage;
      if (engage <= 0.0f) {
        lag = 0.0f;
        jump_left = 0;
      }
    } else {
      engage = std::min(engage + step, 1.0f);
      lag = std::min(lag + 1.0f - v, cap);
      // The old read point keeps moving at the same speed, so both sides of the crossfade have the
      // same pitch.
      if (jump_left > 0) old_lag = std::min(old_lag + 1.0f - v, cap);
      if (jump_left == 0 && lag >= jump_at) {
        old_lag = lag;
        lag -= half;
        jump_left = fade;
      }
      wet = (1.0f - s) * engage;
    }
    if (engage > 0.0f) {
      float yl = common::read_delay(bl, len_, w, lag + 1.0f);
      float yr = common::read_delay(br, len_, w, lag + 1.0f);
      if (jump_left > 0) {
        // Starts at 1, all old read point, and falls to 1 / fade on the last frame.
        const float t = float(jump_left) / float(fade);  // weight of the old read point
        yl += t * (common::read_delay(bl, len_, w, old_lag + 1.0f) - yl);
        yr += t * (common::read_delay(br, len_, w, old_lag + 1.0f) - yr);
        --jump_left;
      }
      left[i] = xl * (1.0f - engage) + wet * yl;
      right[i] = xr * (1.0f - engage) + wet * yr;
    }
    w = (w + 1) & mask;
  }
  lag_ = lag;
  engage_ = engage;
  old_lag_ = old_lag;
  jump_left_ = jump_left;
  write_ = w;
}

}  // namespace dsp::ondril::fx
