/*
 * Sets out the slicer's controls twice: as a table giving each one's name, unit, help text, range
 * and default, and as an enum giving each one's index. Only the shared order ties the two
 * together. The processor reads its value array through the enum, so a row and its enumerator have
 * to move together.
 */
#pragma once
// The slicer's 30 parameter rows, shared by the ids "pelkin" and "halvo", and their positions in
// the processor's value array.
#include <cstdint>

#include "engine/dsp/params.h"

namespace dsp::pelkin::engine {

// The three numbers that end an entry are minimum, maximum and default: `level_db` runs from -36
// to 6 and starts at -3. In an enum row the maximum is the last choice, so a new choice needs a
// higher maximum as well as help text.
inline constexpr ParamSpec kRows[] = {
    {"level_db", "dB", "output level", -36, 6, -3},
    {"keymap", "enum",
     "0 split (pads from C2 pick and play a cut, keys from `split` up play that cut as a melody), 1 slices (every "
     "key from C2 its own slice), 2 keys (the selected cut across the whole keyboard)",
     0, 2, 0},
    {"split", "note", "split mode: first key that plays the selected cut (below it are the pads)", 48, 84, 60},
    count_row("slice", "", "the selected cut (the one the keys play), counted from 0", 0, 47, 0),
    {"pitch_lock", "bool",
     "1: slices are retuned from their sung pitch, so the key you press is the note you hear and pads land on a "
     "semitone. 0: raw, `root` plays the cut as recorded",
     0, 1, 1},
    {"root", "note", "with pitch_lock 0 (or a slice with no pitch): the key that plays a cut as recorded", 36, 84, 60},
    {"transpose", "st", "moves every note, semitones (+12 = the chipmunk octave up)", -24, 24, 0},
    {"play", "enum",
     "0 gate (plays while held, stops at the end of the slice), 1 oneshot (always the whole slice), 2 loop (loops "
     "the slice while held)",
     0, 2, 0},
    {"attack_ms", "ms", "fade in of each note", 0, 500, 1},
    {"release_ms", "ms", "fade out after the key is let go", 5, 3000, 60},
    {"glide_ms", "ms", "pitch glide between notes (mono, or a voice taking a new note)", 0, 800, 0},
    {"mono", "bool",
     "1: one voice, legato: a new key moves the sounding cut instead of restarting it (pads still swap the cut)", 0,
     1, 0},
    {"stutter", "enum",
     "retrigger the cut while held, tempo-synced: 0 off, 1 1/8, 2 1/16, 3 1/32, 4 1/8 triplet, 5 1/16 triplet", 0, 5,
     0},
    {"reverse", "bool", "play every cut backwards (each slice can also be reversed on its own)", 0, 1, 0},
    {"velocity", "", "how much velocity sets loudness: 0 every hit full, 1 fully dynamic", 0, 1, 0.6},
    {"filter", "enum", "0 off, 1 low-pass, 2 high-pass, 3 band-pass", 0, 3, 0},
    {"cutoff", "Hz", "filter cutoff", 40, 20000, 8000},
    {"resonance", "", "filter resonance", 0, 1, 0.2},
    {"wobble", "", "tempo-synced LFO on the cutoff, in octaves up to 5 (dubstep wobble)", 0, 1, 0},
    {"wobble_rate", "enum", "wobble speed: 0 1/1, 1 1/2, 2 1/4, 3 1/8, 4 1/16, 5 1/4 triplet", 0, 5, 3},
    {"drive", "", "saturation, level-matched: warmth to grit", 0, 1, 0},
    {"crush", "", "bit and sample-rate reduction: lo-fi to destroyed", 0, 1, 0},
    {"squash", "", "multiband upward and downward compression: the hyped, in-your-face EDM vocal", 0, 1, 0},
    {"comp", "", "one-knob compressor: evens the cuts out and keeps them up front (0 off)", 0, 1, 0.35},
    {"delay", "", "tempo-synced ping-pong delay, wet level", 0, 1, 0},
    {"delay_sync", "beats", "delay time in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4)", 0.125, 2,
     0.75},
    {"delay_feedback", "", "delay repeats", 0, 0.9, 0.35},
    {"reverb", "", "reverb, wet level", 0, 1, 0},
    {"reverb_size", "", "small plate to big hall", 0, 1, 0.5},
    {"width", "", "stereo spread of the voices", 0, 1, 0.3},
};

inline constexpr uint32_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
// Stops the build when a row is added or dropped, but two swapped rows still count 30, so the
// order has to be kept by hand.
static_assert(kRowCount == 30);

// Row positions, in table order.
enum Row : uint32_t {
  kLevelDb,
  kKeymap,
  kSplit,
  // The maximum of 47 is the last index of the 48 regions in kMaxRegions; a state may hold fewer
  // cuts than that.
  kSlice,
  kPitchLock,
  kRoot,
  kTranspose,
  kPlay,
  kAttackMs,
  kReleaseMs,
  kGlideMs,
  kMono,
  // Choice 1, an eighth note, is half a beat: 0.25 s at 120 BPM, or 12000 output frames at 48000
  // Hz, the unit in which Voice::countdown runs.
  kStutter,
  kReverse,
  kVelocity,
  kFilter,
  kCutoff,
  kResonance,
  kWobble,
  kWobbleRate,
  kDrive,
  kCrush,
  kSquash,
  kComp,
  kDelay,
  kDelaySync,
  // Ends at 0.9, below the magnitude of 1 from which repeats_80db counts repeats as endless.
  kDelayFeedback,
  kReverb,
  kReverbSize,
  // Has the value 29, kRowCount - 1.
  kWidth,
};

}  // namespace dsp::pelkin::engine
