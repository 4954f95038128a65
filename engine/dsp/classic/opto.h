#pragma once
// The opto compressor "opto": a slow leveller modelled on a light-dependent cell. A fast release
// stage recovers half the reduction in about 60 ms; a slow stage, whose release stretches from 1 s
// to 5 s the longer and harder the device has been working, holds the rest. Soft knee, a `limit`
// switch that morphs to a firmer ratio, and an asymmetric tube stage ("warmth") after the gain.
//
// Meter words after every block: 0 applied reduction (dB), 1 memory (0..1), 2 slow release time
// (s), 3 half the slow part (dB). Traces: 0 input peak, 1 output peak, 2 applied reduction (dB).
#include <memory>

#include "engine/dsp/classic/dc_block.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::classic {

// The meter words of the opto compressor's tap, by slot: written by its processor, read by its panel.
namespace opto_meter {
inline constexpr int kReduction = 0;      // gain reduction applied, dB
inline constexpr int kMemory = 1;         // the cell's memory, 0..1
inline constexpr int kSlowRelease = 2;    // the slow release time, s
inline constexpr int kSlow = 3;           // half the slow stage's value
}  // namespace opto_meter

// The traces of the opto compressor's tap, by ring: written by its processor, read by its panel.
namespace opto_trace {
inline constexpr size_t kInput = tap::level_trace::kInput;          // input peak
inline constexpr size_t kOutput = tap::level_trace::kOutput;        // output peak
inline constexpr size_t kReduction = tap::level_trace::kReduction;  // applied reduction, dB
}  // namespace opto_trace

class Opto final : public Processor {
 public:
  Opto();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Slow release time in seconds for a memory value: 1 s fresh, 5 s after long hard work.
  static float slow_release_s(float memory);

 private:
  float sr_ = 48000.0f;
  common::Smoother thresh_db_{-14.8f, -14.8f}, gain_{1.0f, 1.0f}, mix_{1.0f, 1.0f}, warmth_{0.3f, 0.3f},
      limit_{0.0f, 0.0f};
  common::Follower env_;         // detector, linear peak level
  common::Follower fast_, slow_;  // the two parts of the reduction, dB (positive)
  float memory_ = 0.0f;
  float applied_ = 0.0f;
  float mem_charge_ = 0.0f, mem_decay_ = 0.0f;
  float dc_coef_ = 0.0f;
  DcBlock dc_[2];
  bool initialised_ = false;
  tap::Traces traces_{3, 0};
};

}  // namespace dsp::classic
