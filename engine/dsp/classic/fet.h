#pragma once
// The FET compressor "fet": a fixed threshold of -10 dBFS that `input_db` drives into, attack in
// microseconds, four stepped ratios, an "all" mode that sums two soft-knee stages into an
// over-compressing curve, and a colour stage whose drive grows with the gain reduction.
//
// Meter words after every block: 0 envelope (dB of reduction), 1 colour amount (0..1), 2 the
// smoothed "all" amount. Traces: 0 driven peak, 1 output peak, 2 envelope (dB).
#include <memory>

#include "engine/dsp/classic/dc_block.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::classic {

// The meter words of the FET compressor's tap, by slot: written by its processor, read by its panel.
namespace fet_meter {
inline constexpr int kReduction = 0;    // gain reduction, dB
inline constexpr int kColour = 1;       // the colour meter, 0..1
inline constexpr int kAll = 2;          // the all-buttons blend
}  // namespace fet_meter

// The traces of the FET compressor's tap, by ring: written by its processor, read by its panel.
namespace fet_trace {
inline constexpr size_t kInput = tap::level_trace::kInput;         // driven peak
inline constexpr size_t kOutput = tap::level_trace::kOutput;       // output peak
inline constexpr size_t kEnvelope = tap::level_trace::kReduction;  // envelope, dB
}  // namespace fet_trace

class Fet final : public Processor {
 public:
  Fet() = default;

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

 private:
  void envelope_coefs();

  float sr_ = 48000.0f;
  common::Smoother in_gain_{2.0f, 2.0f}, out_gain_{1.0f, 1.0f}, mix_{1.0f, 1.0f}, slope_{0.75f, 0.75f},
      knee_{6.0f, 6.0f}, all_{0.0f, 0.0f};
  float attack_us_ = 200.0f, release_ms_ = 250.0f;
  float att_ = 0.0f, rel_ = 0.0f, all_att_ = 0.0f, all_rel_ = 0.0f;
  common::Follower env_;  // gain reduction, dB (positive)
  float dc_coef_ = 0.0f;
  // tanh of the colour's bias for the last settled "all" amount.
  float fixed_b_ = -1.0f, fixed_tb_ = 0.0f;
  DcBlock dc_[2];
  bool initialised_ = false;
  tap::Traces traces_{3, 0};
};

}  // namespace dsp::classic
