#pragma once
// The styled stereo echo "delay": style 0 digital, 1 tape, 2 analog, 3 space echo (up to three
// playback heads at multiples of the time), 4 ping-pong; free or tempo-synced time, swing between
// repeat pairs (`feel`), high-pass, low-pass, a style colour and drive inside the feedback loop,
// wow and flutter, ducking under the dry signal and width. Two lines per channel (A and B) share
// one write index; stereo styles alternate the repeats between them, ping-pong between the
// channels' A lines.
//
// Digital and ping-pong crossfade over 50 ms (raised cosine) to a time that moves by more than
// 4 % or 2 ms and glide otherwise; the other styles always glide (time constant 2000 samples at
// 48 kHz). The first block after construction or `reset` starts at its target time.
//
// Also embedded by other devices through the processor interface. Until prepared it passes audio
// untouched.
//
// Tap: traces 0 max(|xL|, |xR|), 1 max(|wetL|, |wetR|); meter words 0 the live delay in seconds,
// 1 the duck reduction in dB, 2 the wow phase (0..1), 3 the `feel` smoother (a fraction).
#include <array>
#include <cstdint>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/common/param_smoother.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::echo {

// The meter words of the delay's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kTime = 0;       // the live delay time, s
inline constexpr int kDucking = 1;    // the ducking reduction
inline constexpr int kWow = 2;        // the wow
inline constexpr int kFeel = 3;       // the feel
}  // namespace meter

// The traces of the delay's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;  // max(|xL|, |xR|)
inline constexpr size_t kWet = 1;    // max(|wetL|, |wetR|)
}  // namespace trace

inline constexpr ParamSpec kEchoParams[] = {
    {"time_ms", "ms", "delay time when sync is 0", 1, 2000, 350},
    {"sync", "beats",
     "tempo-synced time in beats; 0 = free. 0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4, 1.5 = dotted 1/4, "
     "1/3 = 1/8 triplet, 2/3 = 1/4 triplet",
     0, 4, 0},
    {"feedback", "", "how much of each repeat comes round again: more = more repeats", 0, 0.95, 0.35},
    {"ping_pong", "bool", "repeats alternate left and right (any style except space echo)", 0, 1, 0},
    {"low_cut", "Hz", "high-pass inside the loop: each repeat thinner", 20, 2000, 150},
    {"high_cut", "Hz", "low-pass inside the loop: each repeat darker", 500, 20000, 7000},
    {"mix", "", "dry/wet (use 1.0 on a send bus)", 0, 1, 0.25},
    {"style", "enum", "0 digital, 1 tape, 2 analog, 3 space echo, 4 ping-pong", 0, 4, 0},
    {"feel", "%", "swing between repeat pairs: + lays the second back (33 = triplet swing), - pushes it", -50, 50, 0},
    {"saturation", "", "drive inside the loop: repeats thicken and compress, and high feedback stays under control", 0,
     1, 0},
    {"wobble", "", "wow and flutter: slow and fast pitch drift on the repeats", 0, 1, 0},
    {"duck", "", "repeats duck while the dry signal plays and come back in the gaps (1 = up to 24 dB)", 0, 1, 0},
    {"width", "", "stereo width of the repeats: 0 mono, 1 as is, 2 extra wide", 0, 2, 1},
    {"heads", "enum",
     "space echo playback heads: 0 '1', 1 '2', 2 '3', 3 '1+2', 4 '2+3', 5 '1+3', 6 '1+2+3' (multiples of the time)", 0,
     6, 6},
};

class Echo final : public Processor {
 public:
  Echo();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  size_t line_length() const { return lines_[0].size(); }
  float live_delay() const { return live_; }
  float colour() const { return colour_; }
  float crossfade() const { return xf_; }  // 1 = no crossfade running
  // Largest magnitude held in line `k` (0 left A, 1 left B, 2 right A, 3 right B).
  float line_peak(int k) const;

 private:
  struct Loop {
    Biquad hp, lp, colour;
  };
  float loop(Loop& f, float x, float drive_k, bool drive, bool analog);
  void plain_chunk(float* left, float* right, uint32_t m, float target, float hi);

  std::array<std::vector<float>, 4> lines_;  // left A, left B, right A, right B
  uint32_t w_ = 0;
  tap::Traces traces_{2, 0};
  ParamSmoother fb_, mix_, feel_, sat_, wob_, duck_, width_;
  uint8_t style_ = 0, heads_ = 6;
  bool ping_ = false;
  double time_ms_ = 350.0, sync_ = 0.0;
  std::array<Loop, 4> loops_{};
  float colour_ = 0.0f;
  float live_ = 0.0f, glide_ = 0.0005f, prev_ = 0.0f, xf_ = 1.0f, xf_step_ = 0.001f;
  float wow_ = 0.0f, flutter_ = 0.0f;
  float env_ = 0.0f, reduction_ = 0.0f;
  float env_att_ = 0.0f, env_rel_ = 0.0f, red_att_ = 0.0f, red_rel_ = 0.0f;
  float sr_ = 48000.0f;
};

}  // namespace dsp::echo
