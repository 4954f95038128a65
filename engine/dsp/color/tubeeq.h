#pragma once
// The tube EQ "tubeeq": a passive-style program EQ (low boost and cut shelves, a high bell and a
// high cut shelf on stepped frequencies, see tubeeq_curve.h) followed by a gentle tube stage that
// adds even harmonics, and a 5 Hz DC high-pass. The curve glides in 32-frame steps (25 ms),
// drive and output per sample (20 ms). Every section is designed for 48000 Hz at construction,
// so the device runs before `prepare`, which re-designs them for the host rate.
//
// Tap: no traces; ring 0 the mono input, ring 1 the mono output (scopes, one value per frame);
// meter words 0 the peak of the added harmonics, 1 the output peak, both of the last block.
#include <array>
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/tubeeq_curve.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::color::tubeeq {

// The meter words of the tube EQ's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kHarmonicsPeak = 0;    // the tube stage's harmonics peak
inline constexpr int kOutputPeak = 1;       // the output peak
}  // namespace meter

// The traces of the tube EQ's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;   // the mono input, one value per frame
inline constexpr size_t kOutput = 1;  // the mono output
}  // namespace trace

inline constexpr ParamSpec kTubeEqParams[] = {
    {"low_freq", "enum", "low section frequency: 0 = 20 Hz, 1 = 30 Hz, 2 = 60 Hz, 3 = 100 Hz", 0, 3, 2},
    {"low_boost_db", "dB", "low shelf boost at low_freq", 0, 12, 3},
    {"low_atten_db", "dB",
     "cut shelf above low_freq (on its own a 10 dB setting cuts about 6 dB); with the boost it tightens the low end: "
     "bottom up, mud down",
     0, 12, 2},
    {"high_freq", "enum", "high boost frequency: 0 = 3k, 1 = 4k, 2 = 5k, 3 = 8k, 4 = 10k, 5 = 12k, 6 = 16k", 0, 6, 4},
    {"high_boost_db", "dB", "high bell boost at high_freq", 0, 12, 2},
    {"high_bw", "", "high boost width: 0 sharp, 1 broad", 0, 1, 0.6},
    {"high_atten_freq", "enum", "high cut shelf frequency: 0 = 5k, 1 = 10k, 2 = 20k", 0, 2, 2},
    {"high_atten_db", "dB", "high shelf cut at high_atten_freq", 0, 12, 0},
    {"drive", "", "tube warmth: subtle even harmonics, more on louder signals", 0, 1, 0.25},
    {"output_db", "dB", "output level", -12, 12, 0},
};

// What the tube stage adds to a sample v at drive d: 0.22 d c^2 - 0.05 d c^3 with c = v limited
// to +-1.5 (0.17 for a full-scale 1.0 at drive 1).
inline float tube_harmonics(float v, float d) {
  const float c = v < -1.5f ? -1.5f : (v > 1.5f ? 1.5f : v);
  const float c2 = c * c;
  return 0.22f * d * c2 - 0.05f * d * c2 * c;
}

class TubeEq final : public Processor {
 public:
  static constexpr uint32_t kChunk = 32;

  TubeEq();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Steps the eight curve smoothers once and re-designs the sections when any moved by 1e-5 or
  // more since the last design (always with `force`).
  void update_filters(bool force);

  // The curve values of the last design (frequencies as log2), NaN before the first.
  const std::array<float, 8>& last_design() const { return last_; }

 private:
  void design(const std::array<float, 8>& v);

  std::array<ParamSmoother, 8> curve_;  // log2 low, boost, cut, log2 high, boost, width, log2 cut freq, cut
  ParamSmoother drive_, out_;
  Biquad boost_[2], cut_[2], bell_[2], hcut_[2], dc_[2];
  std::array<float, 8> last_;
  float sr_ = 48000.0f;
  tap::Traces traces_{0, 2};
};

}  // namespace dsp::color::tubeeq
