#pragma once
// The tempo-synced gate (slot 13): a 16-step pattern at a note length of the rate row opens the
// signal for the first 80 % of every set step and lowers it by `depth` otherwise, through a
// one-pole smoothing of smooth x 40 % of a step plus 1 ms. While the transport plays the steps
// follow its position; while it is stopped, a free-running position that starts at 0.
//
// Rows: rate (1..15), pattern (0..7), depth, smooth, mix. Meters: 0 the gain.
#include <cstdint>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

// The eight 16-step patterns; bit s is step s (set = open).
extern const uint16_t kGatePatterns[8];

class Gate final : public Unit {
 public:
  static constexpr uint32_t kParams = 5;

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;
  void meters(std::array<float, 8>& out) const override;

  float gain() const { return gain_; }
  double free_position() const { return free_; }

 private:
  double free_ = 0.0;  // beats
  float gain_ = 1.0f;
};

}  // namespace dsp::ondril::fx
