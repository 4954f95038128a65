#pragma once
// The shimmer reverb (slot 9): an eight-line feedback delay network behind a pre-delay and four
// all-pass diffusers, with a two-grain pitch shifter in its feedback that makes the tail climb
// (or fall) by an interval, and a freeze that shuts the input out, switches the damping off and
// lets the lines recirculate at unit gain. Lines are mixed by the 8 x 8 Hadamard matrix (the
// fast transform, 24 additions) scaled by 1 / sqrt(8), so the mix itself keeps the energy.
//
// Rows: decay_s, size, damping, amount, pitch (0 octave up, 1 fifth up, 2 two octaves up, 3
// octave down), mod, freeze, predelay_ms, low_cut, mix. Meters: 0 the output level, 1 the freeze
// level.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Shimmer final : public Unit {
 public:
  static constexpr uint32_t kParams = 10;
  static constexpr uint32_t kLines = 8;
  static constexpr float kBase[kLines] = {1553, 1867, 2203, 2591, 3019, 3413, 3877, 4363};
  static constexpr float kDiffusers[4] = {211, 317, 419, 547};

  struct Sizes {
    uint32_t network;       // each of the eight lines
    uint32_t diffusers[4];  // at least one sample each
    uint32_t predelay;
    uint32_t pitch;
  };
  static Sizes sizes(float sample_rate);
  // The eight line lengths (samples) at a rate and size: k (0.35 + 0.65 size) x kBase.
  static std::array<float, kLines> lengths(float sample_rate, float size);

  void prepare(uint32_t max_block, float sample_rate) override;
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;
  void meters(std::array<float, 8>& out) const override;

  float freeze_level() const { return freeze_; }
  float level() const { return level_; }
  const Sizes& line_sizes() const { return sizes_; }

 private:
  Sizes sizes_{};
  std::vector<float> network_;  // eight lines of sizes_.network, one after the other
  std::array<std::vector<float>, 4> diffusers_;
  std::vector<float> predelay_, pitch_;
  uint32_t counter_ = 0;  // the network's and the pre-delay's write index before masking
  uint32_t diffusion_ = 0;
  uint32_t pitch_write_ = 0;
  std::array<float, kLines> damp_{};
  std::array<Biquad, 2> highpass_{};
  float designed_cut_ = -1.0f;  // none
  float sample_rate_ = 48000.0f;
  double grain_phase_ = 0.0;
  float shifted_ = 0.0f;  // the shifter's smoothed output
  float feedback_dc_ = 0.0f;  // its lowest frequencies, kept out of the feedback
  double lfo_ = 0.0;
  float freeze_ = 0.0f;
  float level_ = 0.0f;
};

}  // namespace dsp::ondril::fx
