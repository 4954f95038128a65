#pragma once
// The device "compressor": a feed-forward, stereo-linked peak compressor with a soft knee, a cap
// on the gain reduction (range), parallel mix, a sidechain key from the block context, a
// high-pass on what the detector hears and a key-listen switch. Also held directly by other
// devices (the wavetable synth's rack, the drum machine's pad chains, the slicer), which call
// prepare, set_params (a partial map is valid), process and reset themselves.
//
// Tap: traces 0 input level, 1 output level, 2 gain reduction in dB, 3 key level (0 without a
// key); meter word 0 the gain reduction in dB at the block's end, word 1 = 1 when the block used
// a sidechain key.
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/envelope.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::builtin {

// The meter words of the compressor's tap, by slot: written by its processor, read by its panel.
namespace compressor_meter {
inline constexpr int kReduction = 0;    // gain reduction, dB
inline constexpr int kKeyed = 1;        // 1 while the external key drives it
}  // namespace compressor_meter

// The traces of the compressor's tap, by ring: the level history's input, output, gain reduction (dB)
// and key level (0 without a key), written by its processor, read by its panel.
namespace compressor_trace = tap::level_trace;

inline constexpr ParamSpec kCompressorParams[] = {
    {"threshold_db", "dB", "level above which gain reduction starts", -60, 0, -18},
    {"ratio", ":1", "compression ratio", 1, 20, 3},
    {"attack_ms", "ms", "attack time", 0.1, 200, 10},
    {"release_ms", "ms", "release time", 10, 2000, 120},
    {"knee_db", "dB", "soft knee width", 0, 24, 6},
    {"makeup_db", "dB", "make-up gain", -12, 24, 0},
    {"mix", "", "dry/wet (parallel compression below 1)", 0, 1, 1},
    {"range_db", "dB",
     "most gain reduction allowed; 60 = no limit. With a sidechain key and a low threshold this is the ducking depth",
     0, 60, 60},
    {"key_hpf_hz", "Hz", "high-pass on what the detector hears (its own input or the sidechain key); 20 = off", 20,
     2000, 20},
    {"key_listen", "bool",
     "hear the detector signal (the filtered key) instead of the compressed audio, for setting the key filter", 0, 1,
     0},
};

class Compressor final : public Processor {
 public:
  Compressor();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // The gain-reduction envelope in dB (positive means reduction).
  float envelope_db() const { return env_.value; }

 private:
  template <bool kKey, bool kFilter, bool kListen>
  void run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r);

  tap::Traces traces_{4, 0};
  Biquad key_filter_[2];
  float sample_rate_ = 48000.0f;
  float threshold_ = -18.0f;
  float ratio_ = 3.0f;
  float knee_ = 6.0f;
  float range_ = 60.0f;
  common::Follower env_;  // gain reduction in dB; attack/release hold the time coefficients
  // Make-up gain (linear) and mix glide over 20 ms so that automating them does not click; the
  // first set_params after construction or prepare places them at once.
  common::Smoother makeup_;
  common::Smoother mix_;
  bool glides_placed_ = false;
  bool key_filter_on_ = false;
  bool key_listen_ = false;
};

}  // namespace dsp::builtin
