#pragma once
// The frequency shifter / ring modulator (slot 11). Shift mode splits each channel into two
// signals 90 degrees apart over the audio band (two chains of four second-order all-pass
// sections, the first chain's output taken one frame late) and mixes them by the cosine and sine
// of an oscillator at the shift frequency: a single sideband, every partial moved by the same
// number of hertz. The right channel's sine part is scaled by 1 - 2 x spread, so spread 1 shifts
// it the other way. Ring mode multiplies by the sine instead (both sidebands). Both feed the last
// output back into the input.
//
// Rows: hz (-2000..2000), mode (0 shift, 1 ring), feedback (0..0.9), spread, mix.
#include <array>

#include "engine/dsp/ondril/fx/unit.h"

namespace dsp::ondril::fx {

class Shifter final : public Unit {
 public:
  static constexpr uint32_t kParams = 5;

  // One section: out = c (in + out two frames ago) - in two frames ago.
  struct Section {
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  };
  struct Channel {
    std::array<Section, 4> a{}, b{};
    float a_prev = 0.0f;  // chain A's output of the previous frame
    float last = 0.0f;    // the last output, fed back
  };

  void prepare(uint32_t max_block, float sample_rate) override;
  // Zeroes every section, the delayed outputs and the feedback; the oscillator keeps its phase.
  void reset() override;
  void run(std::span<const float> params, std::span<float> left, std::span<float> right,
           const RunCtx& ctx) override;

  double phase() const { return phase_; }

 private:
  std::array<Channel, 2> ch_{};
  float sample_rate_ = 48000.0f;
  double phase_ = 0.0;  // cycles, 0..1
};

}  // namespace dsp::ondril::fx
