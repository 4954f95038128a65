#pragma once
// The device "gate": a noise gate that opens when the peak level reaches the threshold, stays
// open for the hold time after it falls below, then closes to a floor gain (a shallow floor makes
// it a simple expander). It can be keyed by the sidechain pair of the block context.
//
// Tap: traces 0 input level, 1 output level, 2 key level (0 without a key); meter word 0 the
// attenuation in dB at the block's end, word 1 = 1 when the block used a sidechain key.
#include <cstdint>
#include <memory>

#include "engine/dsp/common/envelope.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::builtin {

// The meter words of the gate's tap, by slot: written by its processor, read by its panel.
namespace gate_meter {
inline constexpr int kReduction = 0;    // the attenuation, dB (0 when fully open)
inline constexpr int kKeyed = 1;        // 1 while the external key drives it
}  // namespace gate_meter

// The traces of the gate's tap, by ring: written by its processor, read by its panel.
namespace gate_trace {
inline constexpr size_t kInput = 0;   // input level
inline constexpr size_t kOutput = 1;  // output level
inline constexpr size_t kKey = 2;     // key level, 0 without a key
}  // namespace gate_trace

inline constexpr ParamSpec kGateParams[] = {
    {"threshold_db", "dB", "opens above this level", -80, 0, -45},
    {"range_db", "dB", "attenuation when closed", -80, 0, -40},
    {"attack_ms", "ms", "opening time", 0.1, 50, 1},
    {"hold_ms", "ms", "hold before closing", 0, 500, 60},
    {"release_ms", "ms", "closing time", 5, 1000, 120},
};

class Gate final : public Processor {
 public:
  Gate();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  float gain() const { return gain_.value; }
  uint64_t hold_length() const { return hold_len_; }
  float threshold() const { return threshold_; }  // linear peak level that opens the gate

 private:
  template <bool kKey>
  void run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r);

  tap::Traces traces_{3, 0};
  uint64_t hold_len_ = 0;
  uint64_t hold_ = 0;
  float sample_rate_ = 48000.0f;
  float threshold_ = 0.0f;  // linear
  float floor_ = 0.0f;      // linear
  common::Follower gain_;   // linear gain between the floor and 1
};

}  // namespace dsp::builtin
