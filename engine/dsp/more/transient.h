#pragma once
// The device "transient": level-independent attack and sustain control. Three envelope followers
// of different speeds are compared in dB, so the applied gain depends on the shape of the signal,
// not on its level. The drum machine holds one per pad chain and writes the two amounts itself.
//
// Tap: trace 0 detector input max(|L|, |R|), trace 1 detector input times the applied gain,
// trace 2 (signed: the last value of each period) the smoothed gain in dB; meter word 0 the
// smoothed gain in dB at the block's end.
#include <memory>

#include "engine/dsp/common/envelope.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::more {

// The meter words of the transient shaper's tap, by slot: written by its processor, read by its panel.
namespace transient_meter {
inline constexpr int kGain = 0;    // the applied gain, dB
}  // namespace transient_meter

// The traces of the transient shaper's tap, by ring: written by its processor, read by its panel.
namespace transient_trace {
inline constexpr size_t kInput = 0;   // detector input max(|L|, |R|)
inline constexpr size_t kShaped = 1;  // detector input times the applied gain
inline constexpr size_t kGain = 2;    // the smoothed gain in dB (signed: the last value of each period)
}  // namespace transient_trace

inline constexpr ParamSpec kTransientParams[] = {
    {"attack_db", "dB", "boost or soften the hit", -12, 12, 0},
    {"sustain_db", "dB", "lengthen or shorten the tail", -12, 12, 0},
};

class Transient final : public Processor {
 public:
  Transient();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // For an owner that runs the shaper directly: the two amounts in dB, unclamped.
  void set_amounts(float attack_db, float sustain_db) {
    attack_db_ = attack_db;
    sustain_db_ = sustain_db;
  }
  // Runs the shaper on a stereo block without a block context.
  void process(float* left, float* right, uint32_t frames);

  float gain_db() const { return gain_db_; }

 private:
  tap::Traces traces_{3, 0};
  float sample_rate_ = 48000.0f;
  float attack_db_ = 0.0f;
  float sustain_db_ = 0.0f;
  common::Follower fast_, slow_, sustain_;  // linear levels
  float gain_db_ = 0.0f;                    // smoothed
};

}  // namespace dsp::more
