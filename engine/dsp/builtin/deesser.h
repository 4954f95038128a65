#pragma once
// The device "deesser": a split-band de-esser. A fourth-order (Linkwitz-Riley) crossover splits
// each channel at `freq`; the stereo-linked level of the high band drives a downward gain that
// applies only to what lies above the low band, so the low band passes untouched and the output
// is the input whenever no reduction is applied.
//
// Tap: traces 0 gain reduction in dB, 1 detector envelope (linear); rings 2 and 3 (sample rings)
// the input and the output mid signal, every sample; meter word 0 the gain reduction in dB,
// word 1 the detector level in dB.
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::builtin {

// The meter words of the de-esser's tap, by slot: written by its processor, read by its panel.
namespace deesser_meter {
inline constexpr int kReduction = 0;    // gain reduction, dB
inline constexpr int kLevel = 1;        // the detector level, dB
}  // namespace deesser_meter

// The traces of the de-esser's tap, by ring: written by its processor, read by its panel.
namespace deesser_trace {
inline constexpr size_t kReduction = 0;  // gain reduction, dB
inline constexpr size_t kEnvelope = 1;   // detector envelope (linear)
inline constexpr size_t kInput = 2;      // input samples
inline constexpr size_t kOutput = 3;     // output samples
}  // namespace deesser_trace

inline constexpr ParamSpec kDeEsserParams[] = {
    {"freq", "Hz", "split frequency", 2000, 12000, 6000},
    {"threshold_db", "dB", "sibilance threshold", -60, 0, -30},
    {"amount_db", "dB", "maximum reduction", 0, 24, 8},
};

class DeEsser final : public Processor {
 public:
  DeEsser() = default;

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  float reduction_db() const { return reduction_; }

 private:
  tap::Traces traces_{2, 2};
  // Two sections in a row per band and channel: low [left 1, left 2, right 1, right 2], high alike.
  Biquad low_[4];
  Biquad high_[4];
  float sample_rate_ = 48000.0f;
  float threshold_ = -30.0f;
  float amount_ = 8.0f;
  common::Follower env_;   // detector envelope, linear; 0.5 ms attack, 40 ms release
  float reduction_ = 0.0f;  // dB, 0 or more
};

}  // namespace dsp::builtin
