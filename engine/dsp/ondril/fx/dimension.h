#pragma once
// The dimension thickener of the synth's effect rack (unit 10): four taps at 6, 10, 14 and 18 ms
// per channel, each swept by up to 3.5 ms at its own multiple of the rate, summed with
// alternating weights of 1 and -0.6 that are opposite on the two sides, which widens the sound.
//
// Parameters, in slice order: amount, rate Hz, mix.
#include <cstdint>
#include <span>

#include "engine/dsp/ondril/fx/ring.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Dimension final : public Unit {
 public:
  static constexpr uint32_t kParams = 3;

  Dimension();  // lines for 48000 Hz until prepared
  // Lines of the smallest power of two not below floor(0.06 rate) + 8, zeroed, written from 0.
  void prepare(uint32_t max_block, float sample_rate) override;
  // Zeroes the lines; the write position and the sweep's phase stay.
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  uint32_t line_size() const { return line_[0].size(); }
  float phase() const { return phase_; }
  void set_phase(float p) { phase_ = p; }

 private:
  Ring line_[2];
  uint32_t w_ = 0;
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
};

}  // namespace dsp::ondril::fx
