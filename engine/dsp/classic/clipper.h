#pragma once
// The clipper "clipper": a stereo clipper that runs its curve at four times the sample rate (hard
// at shape 0, a tanh knee below the ceiling up to shape 1), followed by a 16-sample look-ahead
// gain stage linked across channels, so that nothing leaves above the ceiling (before the output
// trim). Fixed latency of 48 samples: 16 + 16 through the two filters, 16 of look-ahead. Delta
// mode plays what was clipped off.
//
// Meter words after every block: 0 the block's largest clip amount (dB), 1 the larger of the
// block's driven input peak and the input meter envelope, 2 the smoothed ceiling (linear).
// Traces: 0 driven input peak, 1 output peak, 2 clip amount (dB).
#include <array>
#include <memory>

#include "engine/dsp/classic/clipper_fir.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::classic {

// The meter words of the clipper's tap, by slot: written by its processor, read by its panel.
namespace clipper_meter {
inline constexpr int kClipped = 0;      // the block's clipped-off level, dB
inline constexpr int kInputPeak = 1;    // the input peak (linear)
inline constexpr int kCeiling = 2;      // the smoothed ceiling
}  // namespace clipper_meter

// The traces of the clipper's tap, by ring: written by its processor, read by its panel.
namespace clipper_trace {
inline constexpr size_t kInput = tap::level_trace::kInput;     // driven input peak
inline constexpr size_t kOutput = tap::level_trace::kOutput;   // output peak
inline constexpr size_t kClip = tap::level_trace::kReduction;  // clip amount, dB
}  // namespace clipper_trace

class Clipper final : public Processor {
 public:
  static constexpr uint32_t kLatency = 48;

  Clipper();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return kLatency; }
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

 private:
  // Blocks are worked through in chunks of this many frames; every stage but the gain follower
  // and the meters' envelopes runs across a whole chunk in vector lanes.
  static constexpr uint32_t kChunk = 64;
  static constexpr int kWindow = 17;  // look-ahead window: this sample and the 16 before it
  static constexpr int kAhead = kWindow - 1;

  // Histories kept linear: the values before the chunk, oldest first, then the chunk's own.
  struct Channel {
    // Driven input: 48 before the chunk (the dry path's delay; the newest 33 feed the
    // interpolator).
    alignas(32) std::array<float, kLatency + kChunk> in{};
    // The clipped four-times signal split by phase: phase p of input j; 32 inputs before the
    // chunk, which the decimator's 129 taps reach back over.
    alignas(32) std::array<std::array<float, 32 + kChunk>, 4> over{};
    // Decimated output: 16 before the chunk, the look-ahead delay.
    alignas(32) std::array<float, kAhead + kChunk> ahead{};
  };

  void process_chunk(float* left, float* right, uint32_t n);

  // Filter tables: the interpolator's sub-filters stored oldest tap first, so that each phase is
  // a forward dot product over one contiguous window of the input history.
  alignas(32) std::array<std::array<float, kClipPhaseTaps>, 4> phase_{};
  alignas(32) std::array<float, kClipTaps> proto_{};

  Channel ch_[2];
  // The gain each sample needs and the followed gain: 16 before the chunk, then the chunk.
  alignas(32) std::array<float, kAhead + kChunk> needed_{};
  alignas(32) std::array<float, kAhead + kChunk> smoothed_{};
  float block_in_peak_ = 0.0f, block_clip_ = 0.0f;
  float gain_ = 1.0f;
  float recovery_ = 0.99f;
  float env_in_ = 0.0f, env_out_ = 0.0f, meter_rel_ = 0.999f;
  common::Smoother in_gain_{1.0f, 1.0f}, out_gain_{1.0f, 1.0f}, ceiling_{0.8912509f, 0.8912509f},
      shape_{0.3f, 0.3f}, delta_{0.0f, 0.0f};
  bool initialised_ = false;
  tap::Traces traces_{3, 0};
};

}  // namespace dsp::classic
