/*
 * Three tables describe the kit, mic and pad parameters, and everything else here reads them by
 * position: value i of a PadValues or MicValues belongs to row i of its table. Defaults come from
 * the rows, and sanitizing replaces non-finite values and clamps the rest to the row's limits.
 * Indexed access stores values unchecked, so a caller who needs values in range has to take a
 * sanitized copy. A bad index or a row without a valid range ends the process.
 */
#include "engine/dsp/tamblo/params.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace dsp::tamblo {

// Each row gives name, unit, description, minimum, maximum and default. The array size is fixed by
// kKitRows: an extra row does not compile, but a missing one leaves a zero-filled row at the end,
// so change the constant and the table together.
const std::array<ParamSpec, kKitRows> KIT_PARAMS = {{
    {"level_db", "dB", "kit output level", -36, 6, -3},
    {"glue", "", "glue compressor on the whole kit: 0 off, 0.3 gentle, 0.7 squashed", 0, 1, 0},
    {"room", "", "room send return: how much of the kit is heard in a small room (each pad's `room` sets its share)", 0, 1, 0},
    {"room_size", "", "size of the room", 0, 1, 0.35},
    {"room_decay_s", "s", "room decay time", 0.2, 4, 0.8},
    {"humanize_ms", "ms", "random lateness per hit, 0 = off. 2-6 ms loosens a programmed beat", 0, 20, 0},
    {"humanize_vel", "", "random velocity per hit (1 = up to +-24), 0 = off", 0, 1, 0},
    {"layer_xfade", "vel", "crossfade width between velocity layers in velocity steps; 0 = hard switch", 0, 32, 0},
    {"polyphony", "voices", "voices before the quietest one is stolen (it fades, never clicks)", 4, 64, 32},
    {"rr_mode", "enum", "round robins: 0 cycle in order, 1 random (never the same twice in a row)", 0, 1, 0},
    {"bus_low_db", "dB", "kit bus EQ: low shelf at 90 Hz (weight)", -12, 12, 0},
    {"bus_mid_db", "dB", "kit bus EQ: bell at 450 Hz (cut for less box, add for wood)", -12, 12, 0},
    {"bus_presence_db", "dB", "kit bus EQ: bell at 3.5 kHz (attack and snap)", -12, 12, 0},
    {"bus_air_db", "dB", "kit bus EQ: high shelf at 10 kHz (air, cymbal shine)", -12, 12, 0},
    {"parallel", "", "parallel compression: a hard-squashed copy of the kit mixed under it (sustain, density, excitement)", 0, 1, 0},
    {"bus_drive", "", "kit bus saturation/clipper, 4x oversampled: rounds off the peaks so the kit sits denser at the same loudness", 0, 1, 0},
}};

// Some names recur across the tables with other ranges: level_db goes down to -60 here, -48 for a
// pad and -36 for the kit. A value must be clamped with the row of its own table.
const std::array<ParamSpec, kMicRows> MIC_PARAMS = {{
    {"level_db", "dB", "mic level", -60, 12, 0},
    {"pan", "", "mic balance -1 left ... 1 right", -1, 1, 0},
    {"mute", "bool", "mute the mic", 0, 1, 0},
}};

// Moving or inserting a row shifts the meaning of every later index into PadValues. Several "off"
// values sit at the end of their range and are also the default: 20000 for lowpass_hz, 20 for
// highpass_hz, 10000 for decay_ms and 1 for comp_ratio. Narrowing such a limit would make clamping
// push the default away from "off".
const std::array<ParamSpec, kPadRows> PAD_PARAMS = {{
    {"level_db", "dB", "pad level", -48, 12, 0},
    {"pan", "", "-1 left ... 1 right", -1, 1, 0},
    {"tune_st", "st", "pitch in semitones (resampled: lower is longer and darker, higher is shorter and brighter)", -24, 24, 0},
    {"cents", "ct", "fine pitch", -100, 100, 0},
    {"start_ms", "ms", "skip into the sample: cuts the attack, softens the hit", 0, 500, 0},
    {"attack_ms", "ms", "fade-in; 0 keeps the full transient", 0, 200, 0},
    {"hold_ms", "ms", "time at full level before the decay starts", 0, 2000, 0},
    {"decay_ms", "ms", "time to fall 60 dB after the hold. 10000 = off (the sample's own tail). Shorter = tighter", 10, 10000, 10000},
    {"release_ms", "ms", "gated mode: fade after the note ends", 5, 4000, 150},
    {"gated", "bool", "0 one-shot (plays out whatever the note length), 1 gated (stops with the note, with release)", 0, 1, 0},
    {"lowpass_hz", "Hz", "low-pass filter; 20000 = off. Lower = darker", 200, 20000, 20000},
    {"highpass_hz", "Hz", "high-pass filter; 20 = off. Higher = thinner, less boom", 20, 5000, 20},
    {"resonance", "", "filter resonance (both filters)", 0, 1, 0},
    {"drive", "", "saturation amount (2x oversampled, last in the pad chain; sat_type sets its character): more = louder-sounding, grittier, rounder peaks", 0, 1, 0},
    {"vel_sens", "", "how much velocity changes the level inside a velocity layer (layers already differ)", 0, 1, 0.75},
    {"reverse", "bool", "play the sample backwards", 0, 1, 0},
    {"choke", "group", "-1 as the kit says, 0 none, 1-16: a hit cuts every other pad in the same group (open hat in the closed hat's group)", -1, 16, -1},
    {"mute", "bool", "mute the pad", 0, 1, 0},
    {"solo", "bool", "solo the pad (every other pad is silent while any pad is soloed)", 0, 1, 0},
    {"room", "", "how much of this pad goes to the room (the kit's room knob sets the overall amount)", 0, 1, 1},
    {"eq_low_hz", "Hz", "pad EQ low shelf frequency", 30, 500, 100},
    {"eq_low_db", "dB", "pad EQ low shelf gain: body and boom", -18, 18, 0},
    {"eq_mid1_hz", "Hz", "pad EQ first bell frequency (boxiness lives at 300-600 Hz)", 40, 4000, 400},
    {"eq_mid1_db", "dB", "pad EQ first bell gain", -18, 18, 0},
    {"eq_mid1_q", "Q", "pad EQ first bell width", 0.3, 8, 1},
    {"eq_mid2_hz", "Hz", "pad EQ second bell frequency (attack, crack, click: 2-5 kHz)", 400, 16000, 3000},
    {"eq_mid2_db", "dB", "pad EQ second bell gain", -18, 18, 0},
    {"eq_mid2_q", "Q", "pad EQ second bell width", 0.3, 8, 1},
    {"eq_high_hz", "Hz", "pad EQ high shelf frequency", 1500, 18000, 8000},
    {"eq_high_db", "dB", "pad EQ high shelf gain: air and sizzle", -18, 18, 0},
    {"comp_threshold_db", "dB", "pad compressor threshold", -48, 0, -12},
    {"comp_ratio", ":1", "pad compressor ratio; 1 = off", 1, 20, 1},
    {"comp_attack_ms", "ms", "pad compressor attack: longer lets the hit through (punch), shorter flattens it", 0.1, 100, 10},
    {"comp_release_ms", "ms", "pad compressor release", 10, 1000, 120},
    {"comp_makeup_db", "dB", "pad compressor make-up gain", 0, 24, 0},
    {"trans_attack_db", "dB", "transient shaper: more or less of the hit's front", -12, 12, 0},
    {"trans_sustain_db", "dB", "transient shaper: longer or shorter ring after the hit", -12, 12, 0},
    {"sat_type", "enum", "saturation character: 0 soft, 1 tape (warm, even harmonics), 2 tube (rounder, more even), 3 hard (clipped, aggressive)", 0, 3, 0},
    {"hit", "enum", "which hit the pad plays: 0 cycles through its round robins (natural, like a drummer playing), 1-8 always plays that one hit (programmed beats: EDM, trap, hip-hop use the same sample every time)", 0, 8, 0},
}};

namespace {

// Aborts rather than returning, so the array access after a failed check in the callers is never
// reached, whatever the build type.
[[noreturn]] void broken(const char* what, size_t index) {
  std::fprintf(stderr, "tamblo: %s row %zu does not exist\n", what, index);
  std::abort();
}

}  // namespace

// The index is unsigned, so a negative number converted to it becomes huge and fails the same
// single test.
const ParamSpec& kit_row(size_t index) {
  if (index >= kKitRows) broken("kit", index);
  return KIT_PARAMS[index];
}
const ParamSpec& mic_row_spec(size_t index) {
  if (index >= kMicRows) broken("mic", index);
  return MIC_PARAMS[index];
}
const ParamSpec& pad_row_spec(size_t index) {
  if (index >= kPadRows) broken("pad", index);
  return PAD_PARAMS[index];
}

// For the pad's level_db, 20 becomes 12 and -60 becomes -48. A NaN value passes through unchanged,
// because both comparisons with it are false; sanitized() therefore replaces it beforehand.
double clamp_to(const ParamSpec& row, double value) {
  // Written as a negation so that a NaN limit is caught as well as a minimum above the maximum.
  if (!(row.min <= row.max)) {
    std::fprintf(stderr, "tamblo: row %.*s has no range\n", int(row.name.size()), row.name.data());
    std::abort();
  }
  return std::min(std::max(value, row.min), row.max);
}

// Decided by the unit text alone, so a new whole-number row needs one of these three units. The
// polyphony row, with unit "voices", does not count as whole. clamp_to does not round: 0.4 in a
// "bool" row stays 0.4.
bool whole_row(const ParamSpec& row) { return row.unit == "bool" || row.unit == "enum" || row.unit == "group"; }

// Zero is no substitute for these values: it lies below the minimum of rows such as lowpass_hz
// (200) and comp_ratio (1).
std::array<double, kPadRows> PadValues::defaults() {
  std::array<double, kPadRows> d{};
  for (size_t i = 0; i < kPadRows; ++i) d[i] = PAD_PARAMS[i].def;
  return d;
}

// Returns a reference into v, so a write through it is neither clamped nor checked for NaN.
double& PadValues::operator[](size_t i) {
  if (i >= kPadRows) broken("pad", i);
  return v[i];
}
double PadValues::operator[](size_t i) const {
  if (i >= kPadRows) broken("pad", i);
  return v[i];
}

// Works on a copy and leaves this object as it was. Infinities take the default, not the nearest
// limit: an infinite tune_st becomes 0, whereas a finite 30 becomes 24.
PadValues PadValues::sanitized() const {
  PadValues out;
  for (size_t i = 0; i < kPadRows; ++i)
    out.v[i] = clamp_to(PAD_PARAMS[i], std::isfinite(v[i]) ? v[i] : PAD_PARAMS[i].def);
  return out;
}

double& MicValues::operator[](size_t i) {
  if (i >= kMicRows) broken("mic", i);
  return v[i];
}
double MicValues::operator[](size_t i) const {
  if (i >= kMicRows) broken("mic", i);
  return v[i];
}

// Follows the same rule as the pad version with the mic rows: a NaN level_db becomes 0, and a pan
// of -3 becomes -1.
MicValues MicValues::sanitized() const {
  MicValues out;
  for (size_t i = 0; i < kMicRows; ++i)
    out.v[i] = clamp_to(MIC_PARAMS[i], std::isfinite(v[i]) ? v[i] : MIC_PARAMS[i].def);
  return out;
}

}  // namespace dsp::tamblo
