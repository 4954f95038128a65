/*
 * Defines the chord device's parameter table and the lookup that reads values through it. A row
 * carries a name, a kind or unit, a help text, its bounds and its default, and is written out
 * directly, made by dsp::count_row, or made by choice when it brings its own labels. Position is
 * what ties a row to its Param number, so the table and that enum must keep the same order. param
 * takes a caller's map and a row number, and uses the row's name and default for the lookup.
 */
#include "engine/lumare/params.h"

namespace lumare {

namespace {

using dsp::RowLabels;

// Rows whose help texts do not list one label per value in order (a range from -1, labels for
// some values only, "..." in the list) carry their labels here.
constexpr RowLabels kKeyLabels{{"C", "C#/Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"}, 12};
// Labels count from the row's minimum, not from 0: bass runs from -1, so -1 takes the first entry
// and 2 the fourth.
constexpr RowLabels kBassLabels{{"the set's choice", "off", "an octave below", "two octaves below"}, 4};
// Values 2, 4, 6 and 8 have no name but keep their place, so that 7 still lands on "the 7th".
constexpr RowLabels kTopLabels{{"any", "root", "", "the 3rd", "", "the 5th", "", "the 7th", "", "the highest tension"}, 10};

// An "enum" row with its own labels.
constexpr dsp::ParamSpec choice(std::string_view name, std::string_view help, double min, double max, double def,
                                RowLabels labels) {
  // Only the labels differ from a plain "enum" row. Their number should be max - min + 1, as in
  // the rows below: 12 for 0..11, 4 for -1..2, 10 for 0..9.
  return {name, "enum", help, min, max, def, {}, dsp::row_kind("enum"), dsp::row_scale("enum", min), labels};
}

}  // namespace

// constinit fills the table at compile time, so static initialisers elsewhere can read it whatever
// their order, and the row helpers must stay constexpr. A row too many fails to compile, but two
// swapped rows do not: each would then be read under the other's number.
constinit const std::array<dsp::ParamSpec, P_COUNT> PARAMS = {{
    choice("key", "tonic as a pitch class: 0 C, 1 C#/Db, 2 D ... 9 A, 10 Bb, 11 B (lumare_set takes names)", 0, 11, 9, kKeyLabels),
    {"scale", "enum", "0 major, 1 minor, 2 harmonic minor, 3 melodic minor, 4 dorian, 5 phrygian, 6 lydian, 7 mixolydian, 8 major pentatonic, 9 minor pentatonic, 10 blues, 11 locrian", 0, 11, 4},
    {"voicing", "enum", "0 producer (the set's own), 1 close, 2 open, 3 spread, 4 drop2, 5 drop3, 6 shell, 7 quartal", 0, 7, 0},
    dsp::count_row("voices", "", "chord voices besides the bass, 3-6; 0 = the set's", 0, 6, 0),
    choice("bass", "bass note under the chord: 0 off, 1 an octave below, 2 two octaves below, -1 the set's choice", -1, 2, -1, kBassLabels),
    choice("top", "which chord tone goes on top: 0 any (smoothest), 1 root, 3 the 3rd, 5 the 5th, 7 the 7th, 9 the highest tension", 0, 9, 0, kTopLabels),
    dsp::count_row("register", "note", "MIDI note the chords centre on (60 = C4); 0 = the set's", 0, 84, 0),
    dsp::count_row("range_lo", "note", "lowest chord voice (the bass may go lower); 0 = the set's (about E3: lower thirds turn to mud)", 0, 72, 0),
    dsp::count_row("range_hi", "note", "highest chord voice; 0 = the set's", 0, 108, 0),
    {"lead", "bool", "voice leading: each chord takes the inversion nearest the last one", 0, 1, 1},
    {"complexity", "enum", "0 triads, 1 sevenths, 2 as the set writes them, 3 one tension more, 4 two more (jazzier)", 0, 4, 2},
    dsp::count_row("base_note", "note", "lowest trigger key (48 = C3): its white keys play the 7 chords, the next octave's the richer 7, black keys the colour chords", 0, 104, 48),
    {"layout", "enum", "0 keyboard, 1 pads: 16 pads from note 36 (C1) play main 1-7, colour 1-5, rich 1-4", 0, 1, 0},
    {"outside", "enum", "keys outside the map: 0 chords only (ignored), 1 pass through, 2 scale lock (snapped into the key)", 0, 2, 1},
    {"mode", "enum", "0 chords, 1 scale lock only: no chords, every note snaps to the key (for melodies)", 0, 1, 0},
    dsp::count_row("velocity", "", "0 = as played; 1-127 a fixed velocity", 0, 127, 0),
    {"accent", "", "top voice louder, inner voices softer", 0, 1, 0},
    {"strum_ms", "ms", "time between the voices of a chord; 0 = struck together", 0, 250, 0},
    {"strum_dir", "enum", "0 up (low to high), 1 down, 2 alternate", 0, 2, 0},
    {"humanize_ms", "ms", "random lateness per voice, 0 = off", 0, 30, 0},
    {"humanize_vel", "", "random velocity per voice (1 = up to +-20), 0 = off", 0, 1, 0},
    {"latch", "bool", "hold: chords keep sounding after the key is released, until the next chord", 0, 1, 0},
    {"arp", "enum", "arpeggiator: 0 off, 1 up, 2 down, 3 up-down, 4 random, 5 repeat the chord, 6 rhythm pattern", 0, 6, 0},
    {"arp_rate", "beats", "step length in beats: 1 = 1/4, 0.5 = 1/8, 0.25 = 1/16, 1/3 = 1/8 triplet; synced to the tempo", 0.0625, 2, 0.25},
    dsp::count_row("arp_octaves", "", "octaves the arpeggio climbs", 1, 4, 1),
    {"arp_gate", "", "note length as a share of the step", 0.05, 1, 0.6},
    {"arp_pattern", "enum", "rhythm for arp 6: 0 held, 1 half, 2 quarters, 3 eighths, 4 pulse, 5 offbeat, 6 deep stab, 7 two-step, 8 gospel push, 9 lazy, 10 jazz comp, 11 afro 3-3-2, 12 log-drum keys, 13 funk 16ths, 14 two and four, 15 bossa, 16 anthem eighths, 17 neo-soul comp, 18 offbeat push, 19 church triplets", 0, 19, 6},
}};

// A row number outside the table falls back to row 0, "key", so the index stays in bounds. The
// lookup gets only the name and default, so the row's minimum and maximum are not applied here.
double param(const dsp::ParamMap& map, size_t row) {
  const dsp::ParamSpec& r = PARAMS[row < P_COUNT ? row : 0];
  return dsp::param_or(map, r.name, r.def);
}

}  // namespace lumare
