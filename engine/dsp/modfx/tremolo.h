#pragma once
// The level modulator "tremolo" ("Tremolo / Auto-pan"): an LFO on a `Clock` (free or locked to
// the song) in one of four shapes dips each channel's level by up to `depth`; the right channel's
// LFO runs `phase` ahead, so 180 degrees turns the tremolo into an auto-pan. A one-pole smoother
// on each channel's gain (`smooth_ms`) rounds the corners of the square and the saw.
//
// Tap: traces 0 the input peak max(|xL|, |xR|), 1 the output peak; meter words 0 the clock phase
// at the block end, 1 the LFO rate in Hz, 2 the left gain, 3 the right gain.
#include <cstdint>

#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::modfx {

// The meter words of the tremolo's tap, by slot: written by its processor, read by its panel.
namespace tremolo_meter {
inline constexpr int kPhase = 0;        // the wave phase
inline constexpr int kRate = 1;         // the rate, Hz
inline constexpr int kGainLeft = 2;     // the left gain
inline constexpr int kGainRight = 3;    // the right gain
}  // namespace tremolo_meter

// The traces of the tremolo's tap, by ring: written by its processor, read by its panel.
namespace tremolo_trace {
inline constexpr size_t kInput = 0;   // input peak max(|xL|, |xR|)
inline constexpr size_t kOutput = 1;  // output peak
}  // namespace tremolo_trace

inline constexpr ParamSpec kTremoloParams[] = {
    {"rate_hz", "Hz", "speed when sync is 0", 0.05, 20, 4},
    {"sync", "beats", "cycle locked to the song in beats (0.5 = 1/8, 0.25 = 1/16); 0 = free", 0, 16, 0},
    {"depth", "", "how far the level dips; 1 = all the way to silence", 0, 1, 0.6},
    {"shape", "enum", "0 sine, 1 triangle, 2 square (choppy), 3 saw (falling)", 0, 3, 0},
    {"phase", "deg", "right channel's offset; 0 = tremolo, 180 = auto-pan", 0, 180, 0},
    {"smooth_ms", "ms", "rounds the corners of the square and saw so they do not click", 0, 20, 2},
    {"mix", "", "dry/wet", 0, 1, 1},
};

class Tremolo final : public Processor {
 public:
  Tremolo();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  int shape() const { return shape_; }
  // The gains' one-pole coefficient per sample.
  float gain_coefficient() const { return gain_coef_; }

 private:
  template <int Shape>
  void run(float* left, float* right, uint32_t frames, const ClockBlock& cb);
  void clear_state();

  tap::Traces traces_{2, 0};
  ParamSmoother depth_, phase_, mix_;
  int shape_ = 0;
  float gain_l_ = 1.0f, gain_r_ = 1.0f;
  float gain_coef_ = 0.01f;
  Clock clock_;
  float sr_ = 48000.0f;
  float rate_hz_ = 4.0f, sync_ = 0.0f;
};

}  // namespace dsp::modfx
