#pragma once
// The lo-fi colour box "retro": six modules, each off at 0 - noise (vinyl crackle, tape hiss,
// 50 or 60 Hz hum; gated by the transport), wobble (wow, flutter and a random drift through a
// modulated delay), distort (soft drive at twice the rate), digital (sample hold and bit
// reduction), space (a four-line dark room) and magnetic (tape saturation, head bump, top-end
// loss, random dropouts) - then a master tone, a dry path delayed to match and the output gain.
// It reports the wobble's base delay (6 ms) as latency; until prepared it leaves audio untouched.
//
// Tap: traces 0 the pitch deviation in cents (signed: the latest value), 1 the noise level,
// 2 the dropout depth (1 - gain); ring 3 the scope ((L + R) / 2). Meter words 0 the latest
// pitch deviation, 1 the dropout gain, 2 the noise peak (left), 3 input peak, 4 output peak.
#include <array>
#include <limits>
#include <cstdint>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::color::retro {

// The meter words of the lo-fi box's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kDeviation = 0;     // the pitch deviation
inline constexpr int kDrop = 1;          // the dropout gain
inline constexpr int kNoisePeak = 2;     // the noise peak
inline constexpr int kInputPeak = 3;     // the input peak
inline constexpr int kOutputPeak = 4;    // the output peak
}  // namespace meter

// The traces of the lo-fi box's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kDeviation = 0;  // the pitch deviation in cents (signed: the latest)
inline constexpr size_t kNoise = 1;      // the noise level
inline constexpr size_t kDropout = 2;    // the dropout depth (1 - gain)
inline constexpr size_t kScope = 3;      // the scope, (L + R) / 2
}  // namespace trace

inline constexpr ParamSpec kParams[] = {
    {"noise", "", "noise level (crackle, hiss or hum)", 0, 1, 0.15},
    {"noise_type", "enum", "0 vinyl crackle, 1 tape hiss, 2 hum 50 Hz, 3 hum 60 Hz", 0, 3, 0},
    {"wobble", "", "wow and flutter depth (pitch drift)", 0, 1, 0.2},
    {"wobble_rate_hz", "Hz", "speed of the slow pitch drift (wow); flutter stays fast", 0.1, 6, 0.6},
    {"distort", "", "soft drive", 0, 1, 0.15},
    {"digital", "", "blend of the bit-crushed, down-sampled signal", 0, 1, 0},
    {"bits", "bits", "bit depth of the digital module", 4, 16, 10},
    {"rate_hz", "Hz", "sample rate of the digital module", 1000, 48000, 12000},
    {"space", "", "short dark room", 0, 1, 0.1},
    {"magnetic", "", "tape: saturation, head bump, softer top and dropouts", 0, 1, 0.2},
    {"tone", "", "master tone: negative darker, positive thinner", -1, 1, -0.15},
    {"magnitude", "", "scales every module at once", 0, 1, 1},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"output_db", "dB", "output level", -12, 12, 0},
};

class Retro final : public Processor {
 public:
  // Sections of a channel, in this order.
  enum Section : int { kHissHp, kHissShelf, kCrackleBp, kRumbleLp, kHeadBump, kMagLp, kToneLp, kToneHp, kCount };
  // Module amounts, in the order of the rows.
  enum Module : int { kNoise, kWobble, kDistort, kDigital, kSpace, kMagnetic, kModules };
  static constexpr int kLines = 4;

  Retro();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return buf_[0].empty() ? 0u : base_; }
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Designs the tone low-pass and high-pass of both channels for a tone of -1 (dark) .. 1 (thin).
  void set_tone(float tone);
  // Designs the head bump and the magnetic low-pass of both channels for an amount of 0 .. 1.
  void set_magnetic(float amount);

  float amount_target(Module m) const { return amount_[m].target; }
  float mix_target() const { return mix_.target; }
  float output_target() const { return out_.target; }
  float tone_target() const { return tone_.target; }
  uint8_t noise_type() const { return noise_type_; }
  float gate() const { return gate_.value; }
  float dropout_gain() const { return drop_gain_; }
  float dropout_target() const { return drop_target_; }
  float held(int ch) const { return held_[ch]; }
  bool dark() const { return dark_; }
  bool thin() const { return thin_; }
  const Biquad& section(int ch, Section s) const { return sec_[ch][s]; }
  size_t wobble_length() const { return buf_[0].size(); }
  size_t line_length(int k) const { return lines_[k].size(); }

 private:
  inline float draw() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return float(rng_ >> 8) * (1.0f / 8388608.0f) - 1.0f;
  }
  inline float unit() { return (draw() + 1.0f) * 0.5f; }

  tap::Traces traces_{3, 1};
  std::array<ParamSmoother, kModules> amount_{};
  ParamSmoother mix_, out_, bits_, rate_, gate_, tone_;
  float wobble_rate_ = 0.6f;
  uint8_t noise_type_ = 0;

  // wobble delay: wet left, wet right, dry left, dry right
  std::array<std::vector<float>, 4> buf_;
  uint32_t mask_ = 0, write_ = 0, base_ = 0;
  float prev_delay_ = 0.0f, deviation_ = 0.0f;
  float wow_ = 0.0f, flutter_ = 0.0f, drift_target_ = 0.0f, drift1_ = 0.0f, drift2_ = 0.0f;
  int32_t drift_hold_ = 0;

  uint32_t rng_ = 0x2545F491u;
  float pulse_ = 0.0f, crackle_gain_[2] = {1.0f, 1.0f}, hum_ = 0.0f;

  std::array<std::vector<float>, kLines> lines_;
  std::array<uint32_t, kLines> pos_{};
  std::array<float, kLines> damp_{};

  float hold_ = 0.0f, held_[2] = {0.0f, 0.0f};
  float drop_gain_ = 1.0f, drop_target_ = 1.0f;
  int32_t drop_count_ = 0;

  std::array<Oversampler, 2> os_{};
  std::array<std::array<Biquad, kCount>, 2> sec_{};
  bool dark_ = false, thin_ = false;
  float last_tone_, last_magnetic_;  // NaN forces a design
  // The distortion's and the magnetic curve's constants for the amount they were made for (NaN
  // until the first): recomputed only when the smoothed amount moves.
  float dist_amount_ = std::numeric_limits<float>::quiet_NaN(), dist_k_ = 1.0f, dist_norm_ = 1.0f;
  float mag_amount_ = std::numeric_limits<float>::quiet_NaN(), mag_k_ = 1.0f, mag_norm_ = 1.0f;
  void curve_for(float ds);
  float sr_ = 48000.0f;
};

}  // namespace dsp::color::retro
