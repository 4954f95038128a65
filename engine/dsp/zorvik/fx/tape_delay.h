#pragma once
// The Zorvik tape delay: a mono-in, stereo-out echo with two playback heads (the right one a
// little later), a slow wow on both, and a loop that darkens, thins and saturates every repeat.
// A change of the delay time glides over about 1/8 s, bending the pitch as tape would.
#include <cstddef>
#include <vector>

#include "engine/dsp/zorvik/sat.h"

namespace dsp::zorvik::fx {

// The delay time in seconds for the row values: `delay_sync` (rounded; 0 is free time) at a
// tempo, else `delay_ms`. A tempo-locked time is held to 2 s.
float delay_seconds(double sync, double delay_ms, double tempo);

// The loop's tone coefficient for `delay_tone` in Hz at a sample rate.
float tone_coef(double tone_hz, double sample_rate);

class TapeDelay {
 public:
  // Allocates and clears the buffer for a sample rate: floor(2.2 x rate) + 8 samples, at least
  // 16. Answers false (and changes nothing) for a rate that is not above 0.
  bool prepare(float sample_rate);
  // Clears the buffer, the heads' time and the filter states.
  void reset();

  // One sample: input x, target time in samples, tone coefficient, feedback 0..0.95 and wet
  // level; writes the two outputs (dry plus echo).
  void step(float x, float target, float tone, float feedback, float level, float& left, float& right);

  size_t length() const { return buf_.size(); }
  float time() const { return time_; }

 private:
  float read(float distance) const;

  std::vector<float> buf_ = std::vector<float>(16, 0.0f);
  size_t write_ = 0;
  double wow_phase_ = 0.0;
  float rate_ = 48000.0f;
  float time_ = 0.0f;  // present delay in samples; 0 until the first sample
  float tone_ = 0.0f, low_ = 0.0f;
  float low_coef_ = 565.4867f / 48000.0f;  // the 90 Hz one-pole, at most 1
};

}  // namespace dsp::zorvik::fx
