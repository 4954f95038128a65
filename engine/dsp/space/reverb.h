#pragma once
// The algorithmic stereo reverb "reverb": the classic comb/all-pass algorithm (algo 0) and five
// eight-line feedback delay networks (1 plate, 2 hall, 3 room, 4 chamber, 5 space) with
// pre-delay, early reflections, four-stage input diffusion, modulated lines, Householder
// feedback, per-line damping, low and high cut, width, ducking and dry/wet mix. An algorithm
// change fades the wet out over 15 ms, clears the lines and fades the new one in over 15 ms.
//
// Also embedded by other devices, which call default construction, set_params (before or after
// prepare), prepare, reset and process themselves. Until prepared it passes audio untouched.
//
// Tap: traces 0 the input peak max(|xL|, |xR|), 1 the wet peak max(|wetL|, |wetR|); meter words
// 0 the duck reduction in dB, 1 the phase of LFO 0 (0..1), 2 the active algorithm, 3 the decay
// time in seconds.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/space/lines.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::space {

// The meter words of the reverb's tap, by slot: written by its processor, read by its panel.
namespace reverb_meter {
inline constexpr int kDucking = 0;      // the ducking reduction
inline constexpr int kPhase = 1;        // the modulation phase, 0..1
inline constexpr int kAlgorithm = 2;    // the algorithm
inline constexpr int kDecay = 3;        // the decay time, s
}  // namespace reverb_meter

// The traces of the reverb's tap, by ring: written by its processor, read by its panel.
namespace reverb_trace {
inline constexpr size_t kInput = 0;  // input peak max(|xL|, |xR|)
inline constexpr size_t kWet = 1;    // wet peak max(|wetL|, |wetR|)
}  // namespace reverb_trace

inline constexpr ParamSpec kReverbParams[] = {
    {"size", "", "room dimensions: bigger spaces have sparser, later echoes (in classic it also sets the decay)", 0, 1,
     0.6},
    {"damping", "", "how much faster the highs die than the lows", 0, 1, 0.4},
    {"predelay_ms", "ms", "gap before the reverb starts, keeps the dry sound clear (when predelay_sync is 0)", 0, 500,
     20},
    {"low_cut", "Hz", "high-pass on the reverb: keeps the low end clean", 20, 1000, 200},
    {"width", "", "stereo width of the reverb", 0, 1, 1},
    {"mix", "", "dry/wet (use 1.0 on a send bus)", 0, 1, 0.2},
    {"algo", "enum", "0 classic (the original), 1 plate, 2 hall, 3 room, 4 chamber, 5 space (huge, evolving, very long)",
     0, 5, 1},
    {"decay_s", "s", "time for the tail to fall 60 dB (not used by classic, where size sets it)", 0.1, 100, 1.8},
    {"predelay_sync", "beats",
     "pre-delay locked to the tempo in beats (0.25 = 1/16, 0.125 = 1/32); 0 = use predelay_ms", 0, 1, 0},
    {"high_cut", "Hz", "low-pass on the reverb: darker, further away; 20 kHz = off", 1000, 20000, 20000},
    {"mod_depth", "", "movement in the tail: smooths metallic ringing, chorus-like when high", 0, 1, 0.3},
    {"mod_rate", "Hz", "speed of that movement", 0.05, 5, 0.6},
    {"early", "", "early reflections against the tail: 0 tail only, 0.5 both, 1 reflections only", 0, 1, 0.5},
    {"duck", "", "reverb ducks while the dry signal plays and blooms in the gaps (1 = up to 24 dB)", 0, 1, 0},
};

class Reverb final : public Processor {
 public:
  static constexpr int kLines = 8;

  Reverb();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // Clears every line and filter state, both pre-delay lines included, and lets the pre-delay
  // take its next target at once; line positions stay.
  void clear();

  int algo() const { return algo_; }
  float fade() const { return fade_; }
  double predelay_target() const { return pd_target_; }
  bool high_cut_on() const { return high_cut_on_; }
  float duck_db() const { return reduction_; }
  const Classic& classic() const { return classic_; }
  size_t line_length() const { return line_len_; }
  size_t predelay_length() const { return pre_[0].size(); }

 private:
  void block_targets();

  Classic classic_;
  // The network lines and the nested all-passes, one after the other: sample k of line j at
  // [line_len_ j + k].
  std::vector<float> lines_, nest_;
  size_t line_len_ = 0;
  std::array<Diff, kLines> diff_;  // stages 0..3 left, 4..7 right
  std::array<std::vector<float>, 2> pre_;
  uint32_t pre_w_ = 0;
  uint32_t w_ = 0;  // shared by the network, nested and diffuser lines
  tap::Traces traces_{2, 0};

  ParamSmoother pd_, size_, mod_, early_, width_, mix_, duck_;
  int algo_ = 1, target_ = 1;
  float fade_ = 1.0f;

  std::array<float, kLines> len_{}, gain_{}, pole_{};     // live, gliding
  std::array<float, kLines> tlen_{}, tgain_{}, tpole_{};  // this block's targets
  std::array<float, kLines> damp_{};
  std::array<float, kLines> cos_{}, sin_{};
  uint32_t counter_ = 0;

  Biquad hp_[2], lp_[2];
  float env_ = 0.0f, reduction_ = 0.0f;
  float env_att_ = 0.0f, env_rel_ = 0.0f, red_att_ = 0.0f, red_rel_ = 0.0f;

  float sr_ = 48000.0f;
  float c_ = 0.002f;
  double pd_target_ = 1.0;
  float decay_s_ = 1.8f, damping_ = 0.4f, mod_rate_ = 0.6f, predelay_ms_ = 20.0f, predelay_sync_ = 0.0f;
  bool snap_ = true, processed_ = false, high_cut_on_ = false;
};

}  // namespace dsp::space
