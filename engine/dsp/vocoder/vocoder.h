#pragma once
// The vocoder "vocoder" (Ostrel): the voice on the main input is split into 8 to 32 band-pass
// bands whose envelopes shape the same bands of a carrier, either the device's own synth or the
// stereo sidechain input. Noise takes over from the carrier on sibilants; a gate keeps spill from
// playing the carrier. No latency.
//
// Tap: ring 0 gets one frame of 32 values every 16 x F samples (about 50 per second): each band's
// envelope times the gate envelope; ring 1 in the same frames each band's output peak held since
// the previous frame (0 for bands at or above the band count). Meter words: 0 band count, 1 sung
// pitch (MIDI note, 0 unvoiced), 2 lowest sounding carrier note (0 when no voice is gated on),
// 3 pitch-class mask of the gated-on voices, 4 sibilance 0..1, 5 input peak and 6 output peak
// (raised only, at the end of each block), 7 gate envelope, 8 1 when the sidechain is the
// carrier in this block.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/dsp/biquad.h"
#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tune/detector.h"
#include "engine/dsp/tune/scale.h"
#include "engine/dsp/vocoder/bank.h"
#include "engine/dsp/vocoder/carrier_synth.h"
#include "engine/dsp/vocoder/note_sources.h"

namespace dsp::vocoder {

// The meter words of the vocoder's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kBands = 0;         // the bands in use
inline constexpr int kDetected = 1;      // the detected note
inline constexpr int kLowest = 2;        // the lowest note played
inline constexpr int kMask = 3;          // the played notes' mask
inline constexpr int kSibilance = 4;     // the sibilance level
inline constexpr int kInputPeak = 5;     // the input peak
inline constexpr int kOutputPeak = 6;    // the output peak
inline constexpr int kGate = 7;          // the gate envelope
inline constexpr int kKeyed = 8;         // 1 while the carrier input is taken
}  // namespace meter

// The traces of the vocoder's tap, by ring: written by its processor, read by its panel.
namespace trace {
inline constexpr size_t kEnvelopes = 0;  // frames of each band's envelope times the gate envelope
inline constexpr size_t kPeaks = 1;      // frames of each band's held output peak
}  // namespace trace

inline constexpr RowLabels kCarrierLabels{{"synth", "sidechain"}, 2};
inline constexpr RowLabels kWaveLabels{{"saw", "square", "pulse", "super"}, 4};

// The rows whose help texts do not list their choices carry their labels.
inline constexpr ParamSpec kVocoderParams[] = {
    {.name = "carrier",
     .unit = "enum",
     .help = "what speaks: synth (the built-in one) or sidechain (another track, set with fx_sidechain; falls back to "
             "the synth while nothing is routed)",
     .min = 0, .max = 1, .def = 0, .labels = kCarrierLabels},
    {"notes", "enum", "0 follow, 1 chord, 2 midi, 3 harmony", 0, 3, 3},
    {"chord", "enum", "0 unison, 1 octave, 2 fifth, 3 triad, 4 seventh, 5 open", 0, 5, 3},
    dsp::count_row("root", "note", "MIDI note of the held chord (chord mode) and the register of harmony chords", 24, 84, 48),
    {"octave", "oct", "whole-octave carrier shift", -2, 2, 0},
    {"snap", "", "follow: 1 lands every sung note on the key (the robot), 0 glides exactly with the voice", 0, 1, 1},
    {"glide_ms", "ms", "carrier glide time between notes", 1, 500, 25},
    {"follow_project", "bool", "use the project's key and scale", 0, 1, 1},
    {.name = "key", .unit = "enum", .help = "root of the scale, C = 0 (when not following the project)",
     .min = 0, .max = 11, .def = 0, .labels = tune::kKeyLabels},
    {"scale", "enum",
     "major, minor, chromatic, dorian, phrygian, lydian, mixolydian, locrian, major_pentatonic, minor_pentatonic, "
     "blues, harmonic_minor, melodic_minor",
     0, 12, 0},
    {.name = "wave", .unit = "enum",
     .help = "synth wave: saw, square, pulse (narrow, reedy, the most readable), super (five detuned saws)",
     .min = 0, .max = 3, .def = 3, .labels = kWaveLabels},
    {"detune", "", "spread of the unison voices", 0, 1, 0.3},
    {"noise", "", "breath: crossfades the synth toward noise; 1 is a pure whisper with no notes in it", 0, 1, 0.04},
    dsp::count_row("bands", "bands", "how many bands: 8-12 is the vintage robot, 20 and up reads like speech", 8, 32, 20),
    {"low_hz", "Hz", "bottom of the band range", 50, 500, 90},
    {"high_hz", "Hz", "top of the band range", 2000, 16000, 9000},
    {"formant", "st",
     "slides the voice's shape up (smaller, younger) or down (bigger, darker) without changing the notes", -12, 12, 0},
    {"sharpness", "", "how narrow each band is: low is smooth and blurred, high rings", 0, 1, 0.5},
    {"clarity", "",
     "levels the carrier band by band so the words come through whatever the carrier is; 0 keeps the carrier's own "
     "tone",
     0, 1, 0.6},
    {"consonants", "", "noise takes over from the carrier on S, T, K and breaths", 0, 1, 0.6},
    {"attack_ms", "ms", "how fast the bands open", 0.5, 100, 3},
    {"release_ms", "ms", "how fast they close; long smears the words into a pad", 5, 2000, 60},
    {"freeze", "bool", "hold the vowel that is sounding now", 0, 1, 0},
    {"gate_db", "dB", "voice level under which the carrier shuts (keeps spill and room noise from playing it)", -90,
     -20, -60},
    {"tilt_db", "dB", "tone: darker below 0, brighter above", -12, 12, 0},
    {"width", "", "spreads neighbouring bands left and right", 0, 1, 0.35},
    {"mix", "", "dry voice to vocoded", 0, 1, 1},
    {"output_db", "dB", "output level", -24, 24, 0},
};

// The settings as `set_params` keeps them.
struct VocoderSettings {
  bool sidechain_carrier = false;
  NoteSettings notes;  // mode, chord, root, octave, key, snap and the scale mask
  int scale = 0;
  bool follow_project = true;
  SynthSettings synth;
  float noise = 0.04f;
  BankSpec bank;  // bands, range, formant (the setting), sharpness, tilt, width, attack, release
  float clarity = 0.6f;
  float consonants = 0.6f;
  bool freeze = false;
  float gate_db = -60.0f;
  float mix = 1.0f;
  float output_gain = 1.0f;
};

class Vocoder final : public Processor {
 public:
  // The detector, the tap, the default settings (C major) and the voices, prepared for 48000 Hz.
  Vocoder();

  void prepare(uint32_t max_block, float sample_rate) noexcept override;
  void set_params(const ParamMap& map) noexcept override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept override;
  void reset() noexcept override;
  std::shared_ptr<tap::FxTap> tap() const noexcept override { return tap_; }

  // Designs the bank from the settings with the formant offset now in effect.
  void build_bank() noexcept;
  // One MIDI event for the carrier voices; `process` calls it for the events of its block in midi
  // mode, and in the other modes it does nothing.
  void midi_event(const MidiEvent& e) noexcept;

  const VocoderSettings& settings() const { return set_; }
  const BankDesign& bank() const { return bank_; }
  const CarrierSynth& synth() const { return synth_; }
  const NoteState& note_state() const { return notes_; }
  uint32_t frame_period() const { return frame_period_; }
  float bank_fade() const { return fade_; }
  // Each band's output gain as the last control step set it (tilt, makeup and clarity).
  const std::array<float, kMaxBands>& band_gains() const { return bands_.gain; }

 private:
  // Per band: three analysis and three synthesis sections' states, envelopes, levels and gains.
  struct BandState {
    std::array<std::array<float, kMaxBands>, 3> as1{}, as2{}, ss1{}, ss2{};
    std::array<float, kMaxBands> env{}, carrier_level{}, gain{}, peak{};
  };

  // The bank's section coefficients band by band, one array per coefficient.
  struct Coefficients {
    std::array<float, kMaxBands> ab0{}, aa1{}, aa2{}, sb0{}, sa1{}, sa2{};
  };

  void control_step() noexcept;
  void push_frames() noexcept;
  void clear_bank_state() noexcept;
  template <bool Freeze>
  void run_segment(float* left, float* right, uint32_t at, uint32_t len, const float* carrier,
                   float activity) noexcept;

  std::shared_ptr<tap::FxTap> tap_;
  tune::Detector detector_;
  VocoderSettings set_;
  BankDesign bank_;
  BandState bands_;
  Coefficients coef_;
  CarrierSynth synth_;
  NoteState notes_;

  // Consonant detector.
  Biquad hp4500_, lp1200_;
  float eh_ = 0.0f, el_ = 0.0f, sibilance_ = 0.0f, mean_square_ = 0.0f;
  float gate_env_ = 0.0f;
  std::array<std::array<Biquad, 5>, 2> dispersion_{};

  float mix_now_ = 1.0f, gain_now_ = 1.0f;
  bool primed_ = false;  // the first map after construction or prepare takes effect without a glide
  float fade_ = 1.0f;
  bool band_change_ = false;
  float formant_now_ = 0.0f;
  uint32_t noise_ = 0x2545F491u;
  float offset_ = 1e-18f;  // anti-denormal offset; its sign flips every sample
  uint64_t clock_ = 0;     // the sample clock, in steps of 16
  uint32_t counter_ = 0;   // 0..15: the control step runs at 0
  uint32_t frame_counter_ = 0;
  uint32_t frame_period_ = 60;  // F: control steps per tap frame
  float sr_ = 48000.0f;
  // Per-sample coefficients of the rate.
  float k5_ = 0.0f, k10_ = 0.0f, gate_rise_ = 0.0f, gate_fall_ = 0.0f, level_fall_ = 0.0f, fade_k_ = 0.0f,
        smooth_k_ = 0.0f;
  float gate_threshold_sq_ = 1e-6f;
  float clarity_floor_ = 1.0f;  // 0.08^(1 - clarity)
  float block_in_peak_ = 0.0f, block_out_peak_ = 0.0f;
};

}  // namespace dsp::vocoder
