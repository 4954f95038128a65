#pragma once
// The device "multiband": a three-band stereo compressor. Two LR4 crossovers split the signal
// into low, mid and high; the low band also passes an all-pass at the upper crossover so that all
// three carry the same phase turn and sum back flat. Each band has a stereo-linked peak detector
// with a hard knee, its own threshold, ratio and output gain; attack and release are shared and
// smooth the gain reduction in dB. With a usable sidechain key, each band's detector listens to
// the same band of the key, split by its own copy of the crossovers.
//
// A block runs in passes over chunks of up to 64 frames: the filters per channel, then each
// band's level in dB for the whole chunk (vectorised), the gain reduction followers, the gains
// back from dB (vectorised) and the sum.
//
// Tap: traces 0-2 gain reduction (dB) of low, mid, high; traces 3-5 their detector levels
// (linear peak); ring 6 input scope, ring 7 output scope ((L + R) / 2 per frame); meter words
// 0-2 gain reductions at the block's end, 3-5 the block's largest detector level per band in dB
// (-180 for an empty block).
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/more/xover.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::more {

// The meter words of the multiband's tap, by slot: written by its processor, read by its panel.
namespace multiband_meter {
inline constexpr int kReduction = 0;  // the low band's gain reduction, dB; the mid's and high's follow
inline constexpr int kLevel = 3;      // the low band's detector level, dB; the mid's and high's follow
}  // namespace multiband_meter

// The traces of the multiband's tap, by ring: written by its processor, read by its panel.
namespace multiband_trace {
inline constexpr size_t kReduction = 0;    // the low band's gain reduction, dB; the mid's and high's follow
inline constexpr size_t kLevel = 3;        // the low band's detector level (linear peak); the mid's and high's follow
inline constexpr size_t kInputScope = 6;   // input scope, (L + R) / 2 per frame
inline constexpr size_t kOutputScope = 7;  // output scope
}  // namespace multiband_trace

inline constexpr ParamSpec kMultibandParams[] = {
    {"low_freq", "Hz", "low/mid crossover", 40, 500, 150},
    {"high_freq", "Hz", "mid/high crossover", 800, 10000, 3000},
    {"low_threshold_db", "dB", "low band threshold", -60, 0, -20},
    {"low_ratio", ":1", "low band ratio", 1, 10, 2},
    {"low_gain_db", "dB", "low band output gain", -12, 12, 0},
    {"mid_threshold_db", "dB", "mid band threshold", -60, 0, -20},
    {"mid_ratio", ":1", "mid band ratio", 1, 10, 2},
    {"mid_gain_db", "dB", "mid band output gain", -12, 12, 0},
    {"high_threshold_db", "dB", "high band threshold", -60, 0, -20},
    {"high_ratio", ":1", "high band ratio", 1, 10, 2},
    {"high_gain_db", "dB", "high band output gain", -12, 12, 0},
    {"attack_ms", "ms", "attack (all bands)", 0.5, 200, 15},
    {"release_ms", "ms", "release (all bands)", 20, 1000, 150},
};

class Multiband final : public Processor {
 public:
  static constexpr int kBands = 3;

  Multiband();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  float gain_reduction_db(int band) const { return gr_[band].value; }

 private:
  template <bool kKey>
  void run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r,
           float (&peaks)[kBands]);

  tap::Traces traces_{6, 2};
  // Audio low split (L, R), audio high split (L, R), key low split (L, R), key high split (L, R),
  // and the low band's all-pass at the upper crossover (L, R).
  Xover low_[2], high_[2], key_low_[2], key_high_[2];
  Biquad low_allpass_[2];
  float sample_rate_ = 48000.0f;
  float threshold_[kBands] = {-20.0f, -20.0f, -20.0f};
  float ratio_[kBands] = {2.0f, 2.0f, 2.0f};
  // Output gains (linear) glide over 20 ms so that automating them does not click; the first
  // set_params after construction or prepare places them at once.
  common::Smoother out_gain_[kBands];
  bool gains_placed_ = false;
  // Gain reduction in dB per band; attack and release hold the shared time coefficients.
  common::Follower gr_[kBands];
};

}  // namespace dsp::more
