#pragma once
// The voice shifter "voice": pitch and formant shifting for vocal character. An inner pitch
// corrector (dsp::tune::Tune) detects the sung pitch and does the shifting; this device turns
// its own rows into the inner device's parameter map and adds a dry path aligned to the inner
// latency, a drive stage, a dry/wet mix and an output trim.
//
// The inner map always holds the same 29 names (so that writing it on the audio thread never
// adds a key). Plain transposition runs the inner device with amount 0; quantise transposes by p
// and moves the target grid by -p semitones, so that a note pulled onto the grid lands on the key
// after the shift; robot is a one-note custom scale with hard tune.
//
// The dry rings hold the largest block plus 25 ms (above the largest look-ahead of 20 ms); a
// longer call is processed in pieces of at most the prepared block size, so that the newest dry
// frames never overwrite ones still to be read. The drive is a first-order anti-aliased tanh
// (the difference quotient of log cosh), normalised so that a level of 0.25 stays 0.25, blended
// in over the first 6 dB.
//
// Latency: the inner device's (0 in live mode). The tap is the inner device's.
#include <cstdint>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tune/tune.h"

namespace dsp::vocal_rhythm::voice {

// The scale labels of the table's first thirteen rows (the custom scale is not offered here).
inline constexpr RowLabels kScaleLabels{{"major", "minor", "chromatic", "dorian", "phrygian", "lydian", "mixolydian",
                                         "locrian", "major_pentatonic", "minor_pentatonic", "blues", "harmonic_minor",
                                         "melodic_minor"},
                                        13};

inline constexpr ParamSpec kParams[] = {
    {"pitch", "st", "pitch shift in semitones, fractions allowed", -12, 12, 0},
    {"formant", "st",
     "formant shift (throat size), independent of pitch: negative bigger and darker, positive smaller and brighter",
     -12, 12, 0},
    {"quantize", "bool", "snap the shifted voice to the nearest note of the key", 0, 1, 0},
    {"follow_project", "bool", "quantize to the project's key and scale; off = key and scale below", 0, 1, 1},
    {"key", "enum", "root note 0 to 11 (C = 0 … B = 11) for quantize when not following the project", 0, 11, 0, {},
     row_kind("enum"), row_scale("enum", 0), tune::kKeyLabels},
    {"scale", "enum",
     "scale for quantize when not following the project: 0 major, 1 minor, 2 chromatic, 3 dorian … 12 melodic_minor "
     "(the Radar Eroz scales); settable by name",
     0, 12, 0, {}, row_kind("enum"), row_scale("enum", 0), kScaleLabels},
    {"robot", "bool", "flatten every note onto robot_note (nearest octave to the shifted voice), stepped, no vibrato", 0,
     1, 0},
    {"robot_note", "enum", "the one note robot mode sings, 0-11 (C=0 … A=9 … B=11); settable by name", 0, 11, 9, {},
     row_kind("enum"), row_scale("enum", 0), tune::kKeyLabels},
    {"drive_db", "dB", "saturation after the shift; 0 = clean", 0, 24, 0},
    {"mix", "", "dry/wet: 1 = only the shifted voice, 0.5 blends it half and half with the dry voice", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"mode", "enum", "0 live: no latency, sing through it. 1 mix: 10-20 ms look-ahead for cleaner note starts", 0, 1,
     0, {}, row_kind("enum"), row_scale("enum", 0), tune::kModeLabels},
    {"voice", "enum",
     "pitch range the detector searches: 0 low (60-440 Hz), 1 mid (90-720 Hz), 2 high (140-1200 Hz), 3 instrument; set "
     "it to the singer's register if the shift jumps an octave",
     0, 3, 1},
};

// The names the inner map always holds.
inline constexpr std::string_view kInnerNames[] = {
    "hard_tune", "voice",   "key",     "scale",   "follow_project", "_pkey",   "_pscale", "speed_ms",
    "humanize",  "vibrato", "amount",  "tolerance", "transpose",    "detune",  "formant", "mix",
    "mode",      "note_c",  "note_cs", "note_d",  "note_ds",        "note_e",  "note_f",  "note_fs",
    "note_g",    "note_gs", "note_a",  "note_as", "note_b"};

// The latency the device reports for `map` at `sample_rate`, for the panel: 0 unless `mode` is
// above 0.5, else the voice row's look-ahead in whole samples.
uint64_t latency_of(const ParamMap& map, float sample_rate) noexcept;

class Voice final : public Processor {
 public:
  // A default inner device at 48000 Hz, dry rings of 8192 frames, no project key (-1, scale 2),
  // then every row's default.
  Voice();

  void prepare(uint32_t max_block, float sample_rate) override;
  void set_params(const ParamMap& map) override;
  void process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) override;
  void reset() override;
  uint32_t latency() const override { return uint32_t(latency_); }
  std::shared_ptr<tap::FxTap> tap() const override { return inner_.tap(); }

  const tune::Tune& inner() const { return inner_; }
  const ParamMap& inner_map() const { return inner_map_; }
  size_t dry_length() const { return dry_l_.size(); }

 private:
  void put(std::string_view name, double value) noexcept;
  void run(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) noexcept;

  tune::Tune inner_;
  std::vector<float> dry_l_, dry_r_;
  ParamMap inner_map_;
  double project_key_ = -1.0, project_scale_ = 2.0;
  uint64_t latency_ = 0;
  uint64_t write_ = 0;
  float drive_ = 0.0f, mix_ = 1.0f, gain_ = 1.0f;
  float drive_coef_ = 0.0f, mix_coef_ = 0.0f, gain_coef_ = 0.0f;
  float state_l_ = 0.0f, state_r_ = 0.0f;
  // log cosh of each channel's drive state, kept beside it.
  double f_l_ = 0.0, f_r_ = 0.0;
  float sr_ = 48000.0f;
  float drive_target_ = 0.0f, mix_target_ = 1.0f, trim_ = 1.0f;
  uint32_t piece_ = 1024;  // the largest block passed to the inner device at once
  // The drive level and normaliser cached for the smoothed drive they were computed from.
  float cached_drive_ = -1.0f, drive_gain_ = 1.0f, drive_norm_ = 1.0f;
};

}  // namespace dsp::vocal_rhythm::voice
