#pragma once
// The pitch corrector "tune" (Radar Eroz): detects the sung pitch, chooses a target note from the
// key and scale or from held MIDI notes, and moves the voice there with a pitch-synchronous grain
// shifter that keeps the formants.
//
// Per sample, the input goes into three rings (left, right and their mean) and the mean feeds the
// pitch detector; while the voice is pitched, pitch marks are placed one refined period apart
// (marks.cpp). The synthesis after the marks reads grains from the rings (grains.cpp). In mix
// mode everything is heard `latency` samples late, which lets grains sit on marks that lie that
// far before the output time.
//
// The state is a plain record in one fixed order so that the voice shifter can drive a whole
// inner instance through the same operations. Time counters are unsigned 64-bit and `now` starts
// at 4 x N after a reset, so that `now - latency`, `now - round(P)` and every ring index stay
// above zero; every ring read is masked.
//
// Tap: traces 0 the sung pitch, 1 the tuned pitch, 2 the target (each its latest value, 0 while
// the synthesis is idle), 3 the largest input magnitude of each period. Meter words, once per
// block: 0 sung, 1 target, 2 sung - target in cents, 3 sounding, 4 the output peak (only ever
// raised), 5 the latency (by set_params), 6 the correction in cents, 7 the tuned pitch, 8 the held
// pitch classes as a 12-bit number, 9 the detector's clarity.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/traces.h"
#include "engine/dsp/tune/detector.h"
#include "engine/dsp/tune/scale.h"

namespace dsp::tune {

// The meter words of the pitch corrector's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kSung = 0;           // the sung pitch, 0 while silent
inline constexpr int kTarget = 1;         // the target pitch
inline constexpr int kCents = 2;          // sung minus target, cents
inline constexpr int kSounding = 3;       // 1 while a voice sounds
inline constexpr int kPeak = 4;           // the block peak
inline constexpr int kLatency = 5;        // the latency, samples
inline constexpr int kCorrection = 6;     // the correction, cents
inline constexpr int kOutPitch = 7;       // the pitch going out
inline constexpr int kHeldClasses = 8;    // the held pitch classes, a 12-bit mask
inline constexpr int kClarity = 9;        // the detector's clarity
}  // namespace meter

// The traces of the pitch corrector's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kSung = 0;    // the sung pitch (signed: its latest value)
inline constexpr size_t kTuned = 1;   // the tuned pitch (signed)
inline constexpr size_t kTarget = 2;  // the target (signed)
inline constexpr size_t kInput = 3;   // the largest input magnitude
}  // namespace trace

// A row of the voice-range table: the detector's search range and the look-ahead in mix mode.
struct Voice {
  std::string_view id;
  std::string_view label;
  float low_hz;
  float high_hz;
  float latency_ms;
};

inline constexpr Voice kVoices[] = {
    {"low", "Bass / Baritone", 60, 440, 20},
    {"mid", "Alto / Tenor", 90, 720, 16},
    {"high", "Soprano", 140, 1200, 10},
    {"instrument", "Instrument", 60, 1200, 20},
};

// The latency the device reports for `map` at `sample_rate`, for the panel: 0 unless `mode` is
// above 0.5, else the voice row's look-ahead in whole samples.
uint32_t latency_of(const ParamMap& map, float sample_rate) noexcept;

// The 257 x 8 windowed-sinc interpolation table: row r serves the fraction r / 256 between
// samples k and k + 1; tap j weights sample k - 3 + j. Each row sums to 1.
using SincTable = std::array<std::array<float, 8>, 257>;
SincTable make_sinc_table();

class Tune final : public Processor {
 public:
  static constexpr int kMarks = 64;
  static constexpr int kGrains = 4;
  static constexpr size_t kScratch = 4096;
  // The longest stretch period_at reads: at most 1200 samples of taps and kScratch - 256 lags.
  static constexpr size_t kSpan = 1200 + kScratch;

  struct Grain {
    double centre = 0.0;  // output sample time
    double offset = 0.0;  // output time minus input time
    float left = 0.0f, right = 0.0f;  // half-widths in samples
    float ratio = 1.0f;
    float gain = 1.0f;
    bool in_use = false;
  };
  struct Found {
    double pos;
    float period;
  };
  struct Refined {
    float period;
    float corr;
  };

  Tune();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return uint32_t(latency_samples); }
  std::shared_ptr<tap::FxTap> tap() const override { return traces.tap(); }

  // ---- pitch marks (marks.cpp) ----
  // The input steps of one sample: rings, detector, voicing and the next mark.
  void input_sample(float l, float r) noexcept;
  // Restarts the marks at the newest waveform peak within one period P and sets `voiced`.
  void seed(float P) noexcept;
  // The period at p measured against the period after p (d = +1) or before it (d = -1), and its
  // correlation; none while the following period is not written yet.
  std::optional<Refined> period_at(uint64_t p, int d, float P) noexcept;
  // The mark at or before time t, extrapolated at most 12 predicted periods past the newest.
  Found mark_at(double t) const noexcept;

  // ---- grain synthesis (grains.cpp; each sample's rendering, mix and trim in synthesis.cpp) ----
  // The first grain of a voiced stretch, on the first mark at least one period past now - latency.
  void start_grain() noexcept;
  // The next grain: sung pitch, target, correction, ratios and spacing (sets `pending`).
  void prepare_grain() noexcept;
  // Puts the prepared grain into a slot, read from a fully written mark.
  void launch_grain() noexcept;
  // Ends the voiced stretch: the newest grain and the wet signal fade out over one period.
  void stop_grains() noexcept;
  // The dry share of the wet path for the fade state at time t (a finished fade moves on).
  static float dry_share(uint8_t& fade, double t, double fade_start, float fade_len) noexcept;

  // ---- the state, in this order ----
  std::vector<float> in_l, in_r, in_mono;  // N each; sample n at slot n & mask
  Detector detector;                        // fed with the mean
  SincTable sinc;
  std::vector<float> scratch;  // work space of period_at
  std::vector<float> span;     // the stretch of the mono ring period_at reads, in order
  tap::Traces traces{4, 0};
  bool has_target = false;
  int32_t target_note = 0;  // relative to the tuning grid
  std::array<bool, 128> held{};
  float correction = 0.0f, note_time = 0.0f, pitch_smooth = 0.0f, dev_slow = 0.0f, dev_fast = 0.0f,
        vib_phase = 0.0f;
  std::array<float, 3> pitch_hist{};
  std::array<uint8_t, 12> held_pc{};
  float sung = 0.0f, target = 0.0f, shift = 0.0f;
  uint16_t held_count = 0;
  bool in_tolerance = false;
  uint8_t fade = 0;  // 0 dry, 1 wet, 2 fading in, 3 fading out
  float fade_len = 0.0f;
  double fade_start = 0.0;
  std::array<Grain, kGrains> grains{};
  std::array<double, kMarks> mark_pos{};
  std::array<float, kMarks> mark_period{};
  uint64_t mark_count = 0;
  double last_mark = 0.0;
  uint64_t next_check = 0;
  float ana_period = 0.0f, period_vel = 0.0f, pred_period = 100.0f;
  uint8_t weak = 0, drift = 0;
  bool voiced = false;
  uint64_t latency_samples = 0, mask = 0, now = 0;
  int last_grain = 0;
  double last_centre = 0.0, last_offset = 0.0, next_centre = 0.0;
  Mask allowed = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
  // Cooked settings.
  float speed_ms = 20.0f, humanize = 0.3f, vibrato = 1.0f, vib_depth = 0.0f, vib_rate_hz = 5.5f,
        vib_delay_ms = 350.0f, amount = 1.0f, tolerance_st = 0.0f, transpose_st = 0.0f, grid_st = 0.0f,
        formant_ratio = 1.0f, mix = 1.0f, out_gain = 1.0f, range_low = 24.0f, range_high = 108.0f;
  bool formant_follow = false, midi_target = false;
  float sample_rate = 48000.0f;
  // The prepared grain.
  float next_ana_period = 100.0f, next_syn_period = 100.0f, next_width = 0.0f, next_ratio = 1.0f,
        next_gain = 1.0f, mix_smooth = 1.0f, gain_smooth = 1.0f;
  bool active = false, pending = false, phase_locked = false, identity = false;

 private:
  void track_midi(std::span<const MidiEvent> events) noexcept;
  void write_meters(float block_peak) noexcept;
};

}  // namespace dsp::tune
