#pragma once
// The stereo phaser "phaser": twelve first-order all-pass stages per channel whose corner an LFO
// sweeps exponentially around `center_hz` (up to +-2.5 octaves), with feedback and dry/wet mix.
// The LFO runs on a `Clock`, free or locked to the song; the right channel's LFO is `spread`
// ahead. All twelve stages always run; a change of `stages` only moves the output tap, crossfaded
// over 10 ms.
//
// Tap: traces 0 the input peak max(|xL|, |xR|), 1 the output peak; meter words 0 the clock phase
// at the block end, 1 the LFO rate in Hz, 2 the left channel's last sweep frequency in Hz.
#include <array>
#include <cstdint>

#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/modfx/clock.h"
#include "engine/dsp/modfx/sweep.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::modfx {

// The meter words of the phaser's tap, by slot: written by its processor, read by its panel.
namespace phaser_meter {
inline constexpr int kPhase = 0;    // the sweep phase
inline constexpr int kRate = 1;     // the sweep rate, Hz
inline constexpr int kSweep = 2;    // the left sweep frequency, Hz
}  // namespace phaser_meter

// The traces of the phaser's tap, by ring: written by its processor, read by its panel.
namespace phaser_trace {
inline constexpr size_t kInput = 0;   // input peak max(|xL|, |xR|)
inline constexpr size_t kOutput = 1;  // output peak
}  // namespace phaser_trace

inline constexpr ParamSpec kPhaserParams[] = {
    dsp::count_row("stages", "stages", "all-pass stages: 2 is subtle, 4-6 the classic swirl, 8-12 deep and vocal", 2, 12, 6),
    {"rate_hz", "Hz", "sweep rate when sync is 0", 0.02, 10, 0.4},
    {"sync", "beats", "sweep cycle locked to the song in beats (1 = a quarter note, 4 = a bar); 0 = free", 0, 16, 0},
    {"depth", "", "how far the notches sweep (up to ±2.5 octaves)", 0, 1, 0.7},
    {"feedback", "", "resonance: sharper, ringing notches; negative moves them", -0.9, 0.9, 0.3},
    {"center_hz", "Hz", "middle of the sweep", 100, 4000, 800},
    {"spread", "deg", "right channel's sweep offset; 0 = mono, 180 = opposite", 0, 180, 90},
    {"mix", "", "dry/wet; 0.5 gives the deepest notches", 0, 1, 0.5},
};

class Phaser final : public Processor {
 public:
  static constexpr int kStages = kPhaserStages;

  Phaser();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  int stages() const { return stages_; }

 private:
  void clear_state();

  tap::Traces traces_{2, 0};
  ParamSmoother depth_, feedback_, center_, spread_, mix_;
  PhaserChainState chain_;
  int stages_ = 6, prev_stages_ = 6;
  float fade_ = 0.0f;  // weight of the previous tap; 0 = no crossfade
  Clock clock_;
  float sr_ = 48000.0f;
  float rate_hz_ = 0.4f, sync_ = 0.0f;
};

}  // namespace dsp::modfx
