#pragma once
// The device "limiter": a look-ahead brickwall limiter. The audio waits 5 ms in a delay line while
// the gain that keeps every sample and every interpolated (true) peak under the ceiling is known
// for the whole window ahead; the smallest of those gains is applied at once, the smoothed gain
// follows it with a 1.2 ms attack and the set release, and a final clamp holds every output sample
// to the ceiling. It also runs the loudness meter on its output.
//
// Tap: trace 0 input level after the input gain, trace 1 output level, trace 2 applied gain
// reduction in dB; meter words 0 smoothed gain reduction (dB), 1 decaying true-peak hold (dB),
// 2 momentary loudness (LUFS), 3 short-term loudness (LUFS), 4 highest true peak (dB).
#include <array>
#include <memory>
#include <vector>

#include "engine/dsp/builtin/sliding_min.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/loudness.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::builtin {

// The meter words of the limiter's tap, by slot: written by its processor, read by its panel.
namespace limiter_meter {
inline constexpr int kReduction = 0;    // gain reduction, dB
inline constexpr int kPeak = 1;         // the held peak, dB
inline constexpr int kMomentary = 2;    // the momentary loudness
inline constexpr int kShortTerm = 3;    // the short-term loudness
inline constexpr int kPeakMax = 4;      // the largest peak, dB
}  // namespace limiter_meter

// The traces of the limiter's tap, by ring: written by its processor, read by its panel.
namespace limiter_trace {
inline constexpr size_t kInput = 0;      // input level after the input gain
inline constexpr size_t kOutput = 1;     // output level
inline constexpr size_t kReduction = 2;  // applied gain reduction, dB
}  // namespace limiter_trace

inline constexpr ParamSpec kLimiterParams[] = {
    {"gain_db", "dB", "input gain", -12, 24, 0},
    {"ceiling_db", "dB", "output ceiling", -12, 0, -1},
    {"release_ms", "ms", "release time", 10, 1000, 120},
};

class Limiter final : public Processor {
 public:
  static constexpr int kHistory = 12;
  static constexpr int kPhases = 3;
  // Blocks are worked through in chunks of this many frames: each stage runs over a whole chunk
  // (the detector's dot products across samples, which vectorise), and only the gain follower
  // and the delay line go sample by sample.
  static constexpr uint32_t kChunk = 64;
  using Table = std::array<std::array<float, kHistory>, kPhases>;

  Limiter();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return look_; }
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Windowed-sinc taps that interpolate a quarter, a half and three quarters of the way between
  // history positions 5 and 6 (not normalised).
  static Table make_table();

 private:
  tap::Traces traces_{3, 0};
  tap::Loudness loudness_;
  std::vector<float> delay_[2];
  SlidingMin gain_min_;  // the smallest target over the look-ahead window
  uint32_t look_ = 240;
  uint32_t pos_ = 0;
  void process_chunk(float* left, float* right, uint32_t n);

  // Per channel: the 11 inputs before the chunk (oldest first), then the chunk's own inputs
  // after the input gain; the detector's window for chunk sample i is [i, i + 12).
  alignas(32) float history_[2][kHistory - 1 + kChunk] = {};
  Table table_;
  float sample_rate_ = 48000.0f;
  // The input gain glides over 20 ms so that automating it does not click; the first
  // set_params after construction or prepare places it at once.
  common::Smoother input_gain_;
  bool gain_placed_ = false;
  float ceiling_ = 0.891251f;
  float release_ = 0.0f;
  float gain_ = 1.0f;  // smoothed, at most 1
};

}  // namespace dsp::builtin
