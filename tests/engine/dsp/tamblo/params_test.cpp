// The drum machine's three row tables against the rows written out here as data, and the
// sanitised values the voices use.
#include "engine/dsp/tamblo/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace tb = dsp::tamblo;

// One expected row, kept as plain literals so that a change to a table in params.h shows up as a
// mismatch. Every initialiser below relies on this field order: swapping two fields of the same
// type still compiles and puts values in the wrong column.
struct Row {
  const char* name;
  const char* unit;
  // Inclusive limits and the starting value. They are compared exactly, so a literal such as 0.35
  // must be the same double on both sides.
  double min, max, def;
  const char* help;
};

// Sixteen rows, indices 0 to 15. Rows are matched by position, so order counts as much as content,
// and a row added here also moves the 16 in the death test.
const Row kKit[] = {
    {"level_db", "dB", -36, 6, -3, "kit output level"},
    {"glue", "", 0, 1, 0, "glue compressor on the whole kit: 0 off, 0.3 gentle, 0.7 squashed"},
    {"room", "", 0, 1, 0, "room send return: how much of the kit is heard in a small room (each pad's `room` sets its share)"},
    {"room_size", "", 0, 1, 0.35, "size of the room"},
    {"room_decay_s", "s", 0.2, 4, 0.8, "room decay time"},
    {"humanize_ms", "ms", 0, 20, 0, "random lateness per hit, 0 = off. 2-6 ms loosens a programmed beat"},
    {"humanize_vel", "", 0, 1, 0, "random velocity per hit (1 = up to +-24), 0 = off"},
    {"layer_xfade", "vel", 0, 32, 0, "crossfade width between velocity layers in velocity steps; 0 = hard switch"},
    {"polyphony", "voices", 4, 64, 32, "voices before the quietest one is stolen (it fades, never clicks)"},
    {"rr_mode", "enum", 0, 1, 0, "round robins: 0 cycle in order, 1 random (never the same twice in a row)"},
    {"bus_low_db", "dB", -12, 12, 0, "kit bus EQ: low shelf at 90 Hz (weight)"},
    {"bus_mid_db", "dB", -12, 12, 0, "kit bus EQ: bell at 450 Hz (cut for less box, add for wood)"},
    {"bus_presence_db", "dB", -12, 12, 0, "kit bus EQ: bell at 3.5 kHz (attack and snap)"},
    {"bus_air_db", "dB", -12, 12, 0, "kit bus EQ: high shelf at 10 kHz (air, cymbal shine)"},
    {"parallel", "", 0, 1, 0, "parallel compression: a hard-squashed copy of the kit mixed under it (sustain, density, excitement)"},
    {"bus_drive", "", 0, 1, 0, "kit bus saturation/clipper, 4x oversampled: rounds off the peaks so the kit sits denser at the same loudness"},
};

// The MicValues initialisers in the tests below follow this order: {{12.0, 0.0, 0.0}} is 12 dB,
// centred, not muted.
const Row kMic[] = {
    {"level_db", "dB", -60, 12, 0, "mic level"},
    {"pan", "", -1, 1, 0, "mic balance -1 left ... 1 right"},
    {"mute", "bool", 0, 1, 0, "mute the mic"},
};

// Thirty-nine rows, indices 0 to 38. Where the help text calls a value off, the default sits at
// that end of the range: decay_ms 10000, lowpass_hz 20000, highpass_hz 20, comp_ratio 1. Moving
// such a limit alone would leave limit, default and help text at odds.
const Row kPad[] = {
    {"level_db", "dB", -48, 12, 0, "pad level"},
    {"pan", "", -1, 1, 0, "-1 left ... 1 right"},
    {"tune_st", "st", -24, 24, 0, "pitch in semitones (resampled: lower is longer and darker, higher is shorter and brighter)"},
    {"cents", "ct", -100, 100, 0, "fine pitch"},
    {"start_ms", "ms", 0, 500, 0, "skip into the sample: cuts the attack, softens the hit"},
    {"attack_ms", "ms", 0, 200, 0, "fade-in; 0 keeps the full transient"},
    {"hold_ms", "ms", 0, 2000, 0, "time at full level before the decay starts"},
    {"decay_ms", "ms", 10, 10000, 10000, "time to fall 60 dB after the hold. 10000 = off (the sample's own tail). Shorter = tighter"},
    {"release_ms", "ms", 5, 4000, 150, "gated mode: fade after the note ends"},
    {"gated", "bool", 0, 1, 0, "0 one-shot (plays out whatever the note length), 1 gated (stops with the note, with release)"},
    {"lowpass_hz", "Hz", 200, 20000, 20000, "low-pass filter; 20000 = off. Lower = darker"},
    {"highpass_hz", "Hz", 20, 5000, 20, "high-pass filter; 20 = off. Higher = thinner, less boom"},
    {"resonance", "", 0, 1, 0, "filter resonance (both filters)"},
    {"drive", "", 0, 1, 0, "saturation amount (2x oversampled, last in the pad chain; sat_type sets its character): more = louder-sounding, grittier, rounder peaks"},
    {"vel_sens", "", 0, 1, 0.75, "how much velocity changes the level inside a velocity layer (layers already differ)"},
    {"reverse", "bool", 0, 1, 0, "play the sample backwards"},
    {"choke", "group", -1, 16, -1, "-1 as the kit says, 0 none, 1-16: a hit cuts every other pad in the same group (open hat in the closed hat's group)"},
    {"mute", "bool", 0, 1, 0, "mute the pad"},
    {"solo", "bool", 0, 1, 0, "solo the pad (every other pad is silent while any pad is soloed)"},
    {"room", "", 0, 1, 1, "how much of this pad goes to the room (the kit's room knob sets the overall amount)"},
    {"eq_low_hz", "Hz", 30, 500, 100, "pad EQ low shelf frequency"},
    {"eq_low_db", "dB", -18, 18, 0, "pad EQ low shelf gain: body and boom"},
    {"eq_mid1_hz", "Hz", 40, 4000, 400, "pad EQ first bell frequency (boxiness lives at 300-600 Hz)"},
    {"eq_mid1_db", "dB", -18, 18, 0, "pad EQ first bell gain"},
    {"eq_mid1_q", "Q", 0.3, 8, 1, "pad EQ first bell width"},
    {"eq_mid2_hz", "Hz", 400, 16000, 3000, "pad EQ second bell frequency (attack, crack, click: 2-5 kHz)"},
    {"eq_mid2_db", "dB", -18, 18, 0, "pad EQ second bell gain"},
    {"eq_mid2_q", "Q", 0.3, 8, 1, "pad EQ second bell width"},
    {"eq_high_hz", "Hz", 1500, 18000, 8000, "pad EQ high shelf frequency"},
    {"eq_high_db", "dB", -18, 18, 0, "pad EQ high shelf gain: air and sizzle"},
    {"comp_threshold_db", "dB", -48, 0, -12, "pad compressor threshold"},
    {"comp_ratio", ":1", 1, 20, 1, "pad compressor ratio; 1 = off"},
    {"comp_attack_ms", "ms", 0.1, 100, 10, "pad compressor attack: longer lets the hit through (punch), shorter flattens it"},
    {"comp_release_ms", "ms", 10, 1000, 120, "pad compressor release"},
    {"comp_makeup_db", "dB", 0, 24, 0, "pad compressor make-up gain"},
    {"trans_attack_db", "dB", -12, 12, 0, "transient shaper: more or less of the hit's front"},
    {"trans_sustain_db", "dB", -12, 12, 0, "transient shaper: longer or shorter ring after the hit"},
    {"sat_type", "enum", 0, 3, 0, "saturation character: 0 soft, 1 tape (warm, even harmonics), 2 tube (rounder, more even), 3 hard (clipped, aggressive)"},
    {"hit", "enum", 0, 8, 0, "which hit the pad plays: 0 cycles through its round robins (natural, like a drummer playing), 1-8 always plays that one hit (programmed beats: EDM, trap, hip-hop use the same sample every time)"},
};

// N is deduced from the std::array and M from the literal array, so no row count is passed by
// hand.
template <size_t N, size_t M>
void expect_table(const std::array<dsp::ParamSpec, N>& got, const Row (&want)[M], const char* what) {
  // ASSERT rather than EXPECT, because the loop indexes `want` up to N and a longer table would
  // run past its end. It returns from this helper only, so the caller still compares its other
  // tables.
  ASSERT_EQ(N, M) << what;
  // Each field has its own EXPECT, so one run reports every difference; "pad 7" in a message is
  // the decay_ms row.
  for (size_t i = 0; i < N; ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << what << " " << i;
    EXPECT_EQ(got[i].unit, want[i].unit) << what << " " << i;
    EXPECT_EQ(got[i].help, want[i].help) << what << " " << i;
    EXPECT_EQ(got[i].min, want[i].min) << what << " " << i;
    EXPECT_EQ(got[i].max, want[i].max) << what << " " << i;
    EXPECT_EQ(got[i].def, want[i].def) << what << " " << i;
  }
}

TEST(TambloRows, TablesRowByRow) {
  expect_table(tb::KIT_PARAMS, kKit, "kit");
  expect_table(tb::MIC_PARAMS, kMic, "mic");
  expect_table(tb::PAD_PARAMS, kPad, "pad");
  // A default-built record must hold each row's default at that row's index: d[14] is vel_sens and
  // must be 0.75.
  tb::PadValues d;
  for (size_t i = 0; i < tb::kPadRows; ++i) EXPECT_EQ(d[i], kPad[i].def) << i;
  EXPECT_EQ(tb::MicValues{}, (tb::MicValues{{0.0, 0.0, 0.0}}));
}

// Tries one value of each bad kind. Finite values go to the nearer limit; NaN needs its own
// treatment, since every ordered comparison with it is false and a plain clamp may let it through.
TEST(TambloRows, SanitizedValuesAreFiniteAndInRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  tb::PadValues p;
  p[tb::pad_row::level_db] = 1e6;
  p[tb::pad_row::start_ms] = -1e27;
  p[tb::pad_row::tune_st] = nan;
  p[tb::pad_row::decay_ms] = std::numeric_limits<double>::infinity();
  const tb::PadValues s = p.sanitized();
  EXPECT_EQ(s[tb::pad_row::level_db], 12.0);
  EXPECT_EQ(s[tb::pad_row::start_ms], 0.0);
  // Neither limit: the range is -24 to 24, and 0 is the row's default.
  EXPECT_EQ(s[tb::pad_row::tune_st], 0.0);
  // 10000 is both the maximum and the default of decay_ms, so this check accepts either treatment
  // of infinity.
  EXPECT_EQ(s[tb::pad_row::decay_ms], 10000.0);
  EXPECT_TRUE(std::isnan(p[tb::pad_row::tune_st]));  // the record itself keeps what it held
  // Level too high, pan NaN, mute too low: the results are the maximum, the default and the
  // minimum of their rows.
  tb::MicValues m{{1e6, nan, -1e27}};
  EXPECT_EQ(m.sanitized(), (tb::MicValues{{12.0, 0.0, 0.0}}));
}

// EXPECT_DEATH runs its statement in a child process and matches what that writes to stderr, so
// the test survives all three calls. Each index equals its table's row count, the first one past
// the end.
TEST(TambloRowsDeathTest, AnIndexOutsideATableStops) {
  EXPECT_DEATH(tb::kit_row(16), "kit row 16");
  EXPECT_DEATH(tb::pad_row_spec(39), "pad row 39");
  EXPECT_DEATH(tb::mic_row_spec(3), "mic row 3");
}

}  // namespace
