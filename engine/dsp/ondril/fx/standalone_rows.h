/*
 * Constant tables that describe each unit's parameters as name, unit, help text, minimum, maximum
 * and default. The stand-alone processor starts from the defaults, matches incoming values by name
 * and clamps them to the limits, while the unit receives only the numbers, by position. Inserting
 * or moving a row therefore changes which value the unit reads at an index, and renaming one
 * changes which key of the map sets it.
 */
#pragma once
// The parameter rows of the seven rack units that also run as devices of their own, each in the
// order of its unit's parameter slice.
#include "engine/dsp/params.h"

namespace dsp::ondril::fx {

// Shared by the pump and gater rate rows. The numbering has to agree with kBeats in
// tempo_grid.cpp, where choice 7 is 1 beat. It does not run strictly by length: choice 5 (4/3
// beats) is shorter than choice 6 (1.5 beats).
inline constexpr const char* kCycleHelp =
    "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = 1/4t, 9 = 1/8d, "
    "10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32";

// Both times have minimums above zero, so after clamping the unit does not get an attack or
// release of 0.
inline constexpr ParamSpec kOttRows[] = {
    {"amount", "", "depth of both the downward and the upward compression", 0, 1, 0.5},
    {"attack_ms", "ms", "attack (the low band is slower, the high band faster)", 0.1, 200, 10},
    {"release_ms", "ms", "release", 10, 2000, 120},
    {"makeup_db", "dB", "output gain", -12, 24, 0},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// The enum rows are clamped but not rounded on the way in: a shape of 2.4 arrives as 2.4, and
// turning it into a choice is left to the unit.
inline constexpr ParamSpec kPumpRows[] = {
    {"rate", "enum", kCycleHelp, 1, 15, 7},
    {"shape", "enum",
     "0 sidechain (duck on the beat), 1 hard duck, 2 swell, 3 reverse, 4 offbeat, 5 square, 6 tremolo", 0, 6, 0},
    {"depth", "", "how far it ducks", 0, 1, 0.8},
    {"smooth", "", "edge softness", 0, 1, 0.2},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"trigger", "enum",
     "0 tempo, 1 sidechain (ducks when its sidechain source plays, e.g. the kick, instead of on the beat)", 0, 1, 0},
};

// The default rate, 13, is 0.25 beats in the tempo grid's table, or 0.125 s at 120 bpm.
inline constexpr ParamSpec kGaterRows[] = {
    {"rate", "enum", kCycleHelp, 1, 15, 13},
    {"pattern", "enum",
     "16-step pattern: 0 eighths, 1 sixteenths, 2 offbeat, 3 gallop, 4 tresillo, 5 syncopated, 6 broken, 7 rolling", 0,
     7, 3},
    {"depth", "", "how far closed steps are turned down", 0, 1, 1},
    {"smooth", "", "edge softness", 0, 1, 0.1},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// Ten rows, matching Shimmer::kParams. The fourth is called "shimmer" here and amount in the
// unit's own list; since the unit goes by position, only the map's key depends on the name.
inline constexpr ParamSpec kShimmerRows[] = {
    {"decay_s", "s", "time for the tail to die away", 0.3, 40, 6},
    {"size", "", "size of the space", 0, 1, 0.8},
    {"damping", "", "high-frequency damping", 0, 1, 0.3},
    {"shimmer", "", "how much of the tail is fed back pitch-shifted: the rising halo", 0, 1, 0.4},
    {"pitch", "enum", "0 octave up, 1 fifth up, 2 two octaves up, 3 octave down", 0, 3, 0},
    {"mod", "", "slow movement inside the tail", 0, 1, 0.3},
    {"freeze", "bool", "hold the current tail and stop taking new sound", 0, 1, 0},
    {"predelay_ms", "ms", "pre-delay", 0, 250, 20},
    {"low_cut", "Hz", "high-pass on the wet signal", 20, 1000, 180},
    {"mix", "", "dry/wet (use 1.0 on a bus)", 0, 1, 0.3},
};

// The sign of shift_hz carries the direction, hence limits symmetric about 0. The feedback maximum
// of 0.9 keeps that factor below 1, so by itself it makes each pass round a loop smaller than the
// last.
inline constexpr ParamSpec kShifterRows[] = {
    {"shift_hz", "Hz", "shift every partial by this many Hz (not a pitch shift). Small values = endless phasing",
     -2000, 2000, 20},
    {"mode", "enum", "0 frequency shift, 1 ring modulator", 0, 1, 0},
    {"feedback", "", "feedback", 0, 0.9, 0},
    {"spread", "", "1 = the right channel shifts the opposite way", 0, 1, 0},
    {"mix", "", "dry/wet", 0, 1, 0.5},
};

// Going by the help texts, the defaults sweep from 350 Hz up to 350 x 2^2.5, about 1980 Hz, at
// full level.
inline constexpr ParamSpec kAutowahRows[] = {
    {"low_hz", "Hz", "where the filter sits with no signal", 100, 2000, 350},
    {"range", "oct.", "octaves the filter travels at full level", 0, 5, 2.5},
    {"sensitivity", "", "how easily playing opens it", 0, 1, 0.5},
    {"res", "", "resonance: the quack", 0, 1, 0.55},
    {"direction", "enum", "0 up (opens when you play hard), 1 down", 0, 1, 0},
    {"type", "enum", "0 band-pass (classic wah), 1 low-pass (keeps the low end)", 0, 1, 0},
    {"speed_ms", "ms", "how fast it falls back", 5, 1000, 120},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// These twelve rows fill Standalone::kMaxRows exactly, so one more needs that limit raised or the
// constructor reports a broken invariant. The split ranges meet at 1000 Hz, so clamped splits can
// touch but not cross. Band drives add to drive_db: at the defaults the low band gets 12 - 12 = 0
// dB and the high band 12 - 6 = 6 dB.
inline constexpr ParamSpec kDistortionRows[] = {
    {"type", "enum",
     "0 soft (tape), 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 downsample, "
     "9 asymmetric",
     0, 9, 1},
    {"drive_db", "dB", "drive; the output is level-compensated", 0, 36, 12},
    {"tone_hz", "Hz", "low-pass after the shaper", 500, 20000, 20000},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"pre_hz", "Hz", "high-pass before the shaper", 20, 2000, 20},
    {"dynamics", "", "1 = output follows the input's level, so drive changes tone and not loudness", 0, 1, 0},
    {"quality", "enum",
     "oversampling: 0 off (the original sound), 1 2x, 2 4x. Takes out the harsh fizz hard drive makes on high "
     "notes; adds under 1 ms of delay (compensated)",
     0, 2, 0},
    {"bands", "bool", "multiband: split at low_hz and high_hz and drive each band on its own", 0, 1, 0},
    {"low_hz", "Hz", "multiband: low/mid split", 40, 1000, 150},
    {"high_hz", "Hz", "multiband: mid/high split", 1000, 12000, 3000},
    {"low_db", "dB", "multiband: low band drive, relative to drive_db", -36, 12, -12},
    {"high_db", "dB", "multiband: high band drive, relative to drive_db", -36, 12, -6},
};

}  // namespace dsp::ondril::fx
