#pragma once
// The saturator "saturator": nine transfer curves run 2x or 4x oversampled, with drive, an
// automatic loudness compensation, a mode crossfade of 12 ms and a small post-EQ (tilt around
// 700 Hz, low cut, high cut) on the saturated signal, then a parallel mix and the output trim.
//
// `shape` and `comp` are pure and also draw the saturator's panel, so both see the same curves.
//
// Tap: no traces, one scope ring (ring 0, (L + R) / 2 per frame); meter words 0 input peak,
// 1 output peak, 2 curve-input peak over every sub-sample, 3 the compensation in dB.
#include <array>
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::color::saturator {

// The meter words of the saturator's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kInputPeak = 0;     // the input peak (linear)
inline constexpr int kOutputPeak = 1;    // the output peak
inline constexpr int kCurvePeak = 2;     // the peak going into the curve
inline constexpr int kMakeup = 3;        // the auto gain, dB
}  // namespace meter

// The traces of the saturator's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kScope = 0;  // the scope, (L + R) / 2 per frame
}  // namespace trace

// The transfer curve of `mode` (0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console,
// 6 tape, 7 pentode, 8 and above transistor). NaN stays NaN.
float shape(uint8_t mode, float x);

// The output gain compensating `mode` at the linear drive gain `drive`: 1 / sqrt(drive) without
// auto gain; with it the geometric mean of the input-to-output level ratios of two sine tests
// (levels 0.25 and 0.1, 64 points each), clamped to 0.05 .. 4.
float comp(uint8_t mode, bool auto_gain, float drive);

inline constexpr ParamSpec kParams[] = {
    {"drive_db", "dB", "input drive into the curve", 0, 36, 6},
    {"mode", "enum",
     "0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode, 8 transistor", 0, 8, 4},
    {"tone_hz", "Hz", "high cut on the saturated signal", 500, 20000, 20000},
    {"mix", "", "dry/wet (parallel saturation below 1)", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"tilt_db", "dB", "tone tilt around 700 Hz on the saturated signal: negative darker, positive brighter", -6, 6,
     0},
    {"low_cut_hz", "Hz", "low cut on the saturated signal; 20 = off", 20, 1000, 20},
    {"punish", "bool", "18 dB of extra drive, for crushed and destroyed sounds", 0, 1, 0},
    {"auto_gain", "bool", "keep the output about as loud as the input whatever the drive", 0, 1, 1},
    {"oversample", "enum", "0 = 2x, 1 = 4x (cleaner top end on hard modes, more CPU)", 0, 1, 0},
};

class Saturator final : public Processor {
 public:
  // Section order of a channel.
  enum Section : int { kTiltLow, kTiltHigh, kPreEmphasis, kDeEmphasis, kCharacter, kLowCut, kTone, kDcBlock, kCount };

  Saturator();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Re-designs the mode-dependent sections (emphasis pair, character EQ, DC blocker) of both channels.
  void set_character();
  // Steps the tilt, low-cut and tone smoothers once and re-designs their sections when one moved
  // by 1e-5 or more (always with `force`).
  void update_filters(bool force);

  uint32_t factor() const { return factor_; }
  uint8_t mode() const { return mode_; }
  uint8_t previous_mode() const { return prev_mode_; }
  float crossfade() const { return xfade_; }
  const Oversampler& oversampler(int ch) const { return ch_[ch].os; }
  const Biquad& section(int ch, Section s) const { return ch_[ch].sec[s]; }
  float comp_target() const { return comp_.target; }

 private:
  struct Channel {
    Oversampler os;
    std::array<Biquad, kCount> sec{};
  };

  tap::Traces traces_{0, 1};
  ParamSmoother drive_, comp_, mix_, out_;      // per sample
  ParamSmoother tilt_, low_cut_, tone_;          // per 32-frame chunk
  uint32_t factor_ = 2;
  std::array<Channel, 2> ch_{};
  float sr_ = 48000.0f;
  float xfade_ = 0.0f, xfade_step_ = 0.01f;
  float last_tilt_, last_low_cut_, last_tone_;  // NaN forces a design
  bool low_cut_on_ = false;
  bool configured_ = false;
  uint8_t mode_ = 0, prev_mode_ = 0;
};

}  // namespace dsp::color::saturator
