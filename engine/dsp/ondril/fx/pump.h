#pragma once
// The tempo-synced volume shaper (slot 16): one level curve per note length of the rate row,
// lowered by `depth`, or, in sidechain mode, a 2 ms / (smooth x 0.4 + 0.06) s envelope of the
// block's sidechain key that ducks the signal. Sidechain mode needs both a trigger above 0.5 and
// a sidechain pair in the block; otherwise the pump runs in tempo mode. The gain is smoothed over
// smooth x 30 ms + 1.5 ms.
//
// Rows: rate (1..15), shape, depth, smooth, mix, trigger (0 tempo, 1 sidechain). Meters: 0 the
// gain, 1 whether the last call followed the sidechain (1) or the tempo (0).
#include <cstdint>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

// The level of a shape at phase x (clamped to 0..1) of its cycle: 1 full level, 0 fully ducked.
// Shapes: 0 sidechain, 1 hard, 2 swell, 3 reverse, 4 offbeat, 5 square, 6 (and every other value,
// negatives included) the cosine tremolo.
float pump_shape(int shape, float x);

class Pump final : public Unit {
 public:
  static constexpr uint32_t kParams = 6;

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;
  void meters(std::array<float, 8>& out) const override;

  float gain() const { return gain_; }
  float envelope() const { return env_; }
  bool sidechain_mode() const { return sidechain_; }

 private:
  double free_ = 0.0;  // beats
  float gain_ = 1.0f;
  float env_ = 0.0f;
  bool sidechain_ = false;
};

}  // namespace dsp::ondril::fx
