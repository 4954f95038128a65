#pragma once
// The tempo-synced rhythm effect "halftime": the timeline is cut into windows of `length_beats`
// beats, and inside every window its pattern selects the live signal is replaced by a replay of
// the audio recorded since the window began: half speed (mode 0), the first slice repeated
// (1), each slice backwards (2) or a tape stop (3). No latency.
//
// Both channels are recorded into power-of-two histories of at least 6 s, indexed by an absolute
// write counter masked into the ring; the counter starts at 2N after a reset so that nothing
// older than the reset (and nothing overwritten) is ever read. Window and slice changes fade from
// the old playhead to the new one with an equal-power crossfade of `smooth_ms`. The beat comes
// from the host position (or a tempo map) while the transport plays and is counted by the device
// itself while it is stopped; a host position that is not the one the previous block ended at
// starts a new window.
//
// Tap: traces 0 the input peak max(|xL|, |xR|) and 1 the output peak; meter words (written after
// every non-empty block) 0 the phase in the window, 1 the read position relative to the window,
// 2 the window index mod 8, 3 the wet gain, 4 the window length in seconds, 5 1 when the asked
// window was longer than the history allows.
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"

namespace dsp::vocal_rhythm::halftime {

// The meter words of the halftime effect's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kPhase = 0;           // the phase
inline constexpr int kRead = 1;            // the read position in the window, 0..1
inline constexpr int kWindow = 2;          // the window number, modulo 8
inline constexpr int kWet = 3;             // the wet gain
inline constexpr int kWindowLength = 4;    // the window length, s
inline constexpr int kCapped = 5;          // 1 while the window is capped
}  // namespace meter

// The traces of the halftime effect's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kInput = 0;   // input peak max(|xL|, |xR|)
inline constexpr size_t kOutput = 1;  // output peak
}  // namespace trace

inline constexpr ParamSpec kParams[] = {
    {"mode", "enum",
     "0 halftime (half speed, an octave down), 1 stutter (repeat the first slice), 2 reverse (each slice played "
     "backwards), 3 tape stop (slows to a halt); settable by name",
     0, 3, 0},
    {"length_beats", "beats", "the window, synced to the beat grid (4 = one bar of 4/4, 2 = half a bar, 1 = a beat)",
     0.25, 8, 4},
    {"slice_beats", "beats",
     "stutter and reverse slice (1 = a quarter note, 0.5 = an eighth, 0.25 = a sixteenth, 0.125 = a thirty-second)",
     0.0625, 2, 0.25},
    {"active", "bool", "effect on; meant to be automated per bar", 0, 1, 1},
    {"pattern", "steps",
     "which of every eight windows are affected, one bit per window, bit 0 = the first (255 all, 128 only the 8th, "
     "136 the 4th and 8th)",
     0, 255, 255},
    {"mix", "", "dry/wet while the effect is on", 0, 1, 1},
    {"smooth_ms", "ms", "crossfade at every jump, so slices do not click", 1, 20, 4},
};

class Halftime final : public Processor {
 public:
  static constexpr int64_t kNoWindow = std::numeric_limits<int64_t>::min();
  static constexpr uint64_t kNoPosition = ~uint64_t(0);

  // Length 4 beats, slice 0.25, pattern 255, mix 1, smooth 4 ms, active, mode 0, prepared for
  // 48000 Hz.
  Halftime();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  std::shared_ptr<tap::FxTap> tap() const override { return traces_.tap(); }

  // The history length N in frames, and the longest window it allows, 0.45 (N - 1) frames.
  uint64_t history_length() const { return mask_ + 1; }
  double cap_samples() const { return 0.45 * double(mask_); }

 private:
  struct Head {
    double pos, step;
    float gain;
    int64_t slice;
  };
  template <int Mode>
  Head playhead(double elapsed, double start, double length) const;
  template <int Mode>
  void run(float* left, float* right, uint32_t frames, double& beat, double window_len, double beat_step);
  void forget();
  void begin_fade(const Head& from);
  void read(double x, uint64_t w, float& l, float& r) const;

  std::vector<float> hist_l_, hist_r_;
  tap::Traces traces_{2, 0};
  uint64_t mask_ = 0;
  uint64_t write_ = 0;
  uint64_t first_valid_ = 0;
  double length_beats_ = 4.0;
  double slice_beats_ = 0.25;
  int64_t window_ = kNoWindow;
  double window_start_ = 0.0;
  double window_length_ = 0.0;
  int64_t slice_ = 0;
  double free_beat_ = 0.0;
  uint64_t expected_ = kNoPosition;
  double last_beat_ = 0.0;
  double old_pos_ = 0.0, old_step_ = 0.0;
  float old_gain_ = 0.0f;
  float wet_gain_ = 1.0f;
  float wet_coef_ = 0.0f;
  float sr_ = 48000.0f;
  uint32_t pattern_ = 255;
  float mix_ = 1.0f;
  float smooth_ms_ = 4.0f;
  uint32_t fade_left_ = 0, fade_len_ = 0;
  bool active_ = true, started_ = false, hit_ = false, capped_ = false;
  uint8_t mode_ = 0;
  // Meter values of the last frame.
  float last_phase_ = 0.0f;
  double last_read_ = 0.0;
};

}  // namespace dsp::vocal_rhythm::halftime
