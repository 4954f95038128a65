#pragma once
// The tape stop (slot 14): the signal slows down like a tape machine losing power. At stop s the
// read point moves at (1 - s)^2 samples per frame behind the live input, at level 1 - s; at stop
// 1 it stands still and the output is silent. Engaging and releasing take 20 ms; released, the
// delayed signal crossfades back to the live input.
//
// A partial stop held long enough would take the read point to the end of the 5 s line. Before
// it gets there the read point jumps forward by half the line with a 20 ms crossfade between the
// old and the new read point, so the speed (the pitch) stays what the stop value says, as long as
// the stop is held.
//
// Rows: stop (0 running .. 1 stopped).
#include <vector>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Tape final : public Unit {
 public:
  static constexpr uint32_t kParams = 1;

  // Each line's length: the power of two not below floor(5 x rate) + 8.
  static uint32_t line_length(float sample_rate);

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  float lag() const { return lag_; }
  float engage() const { return engage_; }

 private:
  std::vector<float> lines_;  // left line, then right line, len_ each
  uint32_t len_ = 0;
  uint32_t write_ = 0;
  float sample_rate_ = 48000.0f;
  float lag_ = 0.0f;
  float engage_ = 0.0f;
  // A jump of the read point in progress: the lag it left, and frames of crossfade left.
  float old_lag_ = 0.0f;
  uint32_t jump_left_ = 0;
};

}  // namespace dsp::ondril::fx
