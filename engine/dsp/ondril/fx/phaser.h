#pragma once
// The phaser of the synth's effect rack (unit 3): 2..8 first-order all-passes per channel at a
// frequency swept up to two octaves each way around the centre, with feedback from the last
// output; mix 1 sums dry and all-passed equally, which makes the notches. The right channel's
// sweep runs a quarter cycle later. The all-pass coefficient is computed at both ends of a call
// and interpolated across it, so no tangent is taken per frame.
//
// Parameters, in slice order: rate Hz, depth, centre Hz, feedback, mix, stages.
#include <array>
#include <cstdint>
#include <span>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Phaser final : public Unit {
 public:
  static constexpr uint32_t kParams = 6;
  static constexpr uint32_t kMaxStages = 8;

  void prepare(uint32_t max_block, float sample_rate) override;
  // Zeroes the all-pass states, the last outputs and the phase.
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  // The stages value as a count: truncated, 2..8.
  static uint32_t stages(float value);
  // The all-pass coefficient at sweep phase p.
  static float coefficient(float p, float centre_hz, float depth, float sample_rate);
  float phase() const { return phase_; }

 private:
  std::array<std::array<float, kMaxStages>, 2> s_{};
  std::array<float, 2> last_{};
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
};

}  // namespace dsp::ondril::fx
