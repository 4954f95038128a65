#pragma once
// The device "chorus": a stereo chorus and doubler. One delay line per channel of 100 ms, read at
// a delay that a sine modulator moves around the base delay (the right channel's modulator a
// quarter cycle ahead of the left's), with linear interpolation, feedback and a wet/dry mix
// (dry gain 1 - mix / 2, wet gain mix).
//
// Tap (meter words only): 0 the modulator phase at the block's end, 1 the block's largest
// output sample over both channels.
#include <memory>
#include <vector>

#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::more {

// The meter words of the chorus's tap, by slot: written by its processor, read by its panel.
namespace chorus_meter {
inline constexpr int kPhase = 0;    // the modulation phase
inline constexpr int kPeak = 1;     // the output peak
}  // namespace chorus_meter

inline constexpr ParamSpec kChorusParams[] = {
    {"rate_hz", "Hz", "modulation rate", 0.05, 8, 0.8},
    {"depth_ms", "ms", "modulation depth", 0, 10, 3},
    {"delay_ms", "ms", "base delay", 1, 40, 12},
    {"feedback", "", "feedback", 0, 0.9, 0},
    {"mix", "", "wet level", 0, 1, 0.4},
};

class Chorus final : public Processor {
 public:
  Chorus();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  float phase() const { return phase_; }

 private:
  std::vector<float> line_[2];
  tap::Traces traces_{0, 0};
  uint32_t pos_ = 0;
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;  // cycles, 0 <= phase < 1
  float rate_ = 0.8f;
  float depth_ = 3.0f;
  float feedback_ = 0.0f;
  // The base delay and the mix glide over 20 ms (a jump in the delay would click, a glide bends
  // the pitch briefly instead); the first set_params after construction or prepare places them.
  common::Smoother delay_;
  common::Smoother mix_;
  bool glides_placed_ = false;
};

}  // namespace dsp::more
