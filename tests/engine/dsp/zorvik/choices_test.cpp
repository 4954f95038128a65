// Reading typed choices for the Zorvik rows and naming their values.
#include "engine/dsp/zorvik/choices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/dsp/zorvik/params.h"

namespace {

using namespace dsp::zorvik;

// The result of `index` is dereferenced without a check, so `name` must be a row that exists; a
// misspelt row in a table below is not reported as a test failure here.
size_t row(std::string_view name) { return *index(name); }

TEST(ZorvikChoices, TypedChoicesReadAsTheirIndex) {
  struct Case {
    std::string_view row, text;
    double want;
  };
  // `want` is the position in the row's own list, not the number typed: slope's list is 6, 12, 18,
  // 24, so "24" gives 3, and sub_octave's is -1, -2, so "2" and "-2" both give 1. The row decides
  // what a text means: "random" is 5 for lfo1_shape but 4 for arp_mode.
  const Case cases[] = {
      {"slope", "24dB", 3},           {"slope", "4-pole", 3},        {"slope", "24", 3},
      {"slope", "12 dB", 1},          {"slope", "1pole", 0},         {"sub_octave", "2", 1},
      {"sub_octave", "-2", 1},        {"sub_octave", "1", 0},        {"lfo1_shape", "S&H", 5},
      {"lfo2_shape", "Sample & Hold", 5}, {"lfo1_shape", "random", 5}, {"osc1_wave", "ramp", 2},
      {"lfo1_shape", "ramp", 2},      {"lfo1_shape", "ramp down", 3}, {"lfo1_shape", "smooth", 6},
      {"osc2_wave", "PWM", 6},        {"osc1_wave", "Narrow Pulse", 5}, {"osc1_wave", "tri", 0},
      {"osc3_wave", "shark", 1},      {"keytrack", "1", 3},          {"keytrack", "kbd", 3},
      {"keytrack", "0", 0},           {"keytrack", "2/3", 2},        {"keytrack", "1/3", 1},
      {"keytrack", "two-thirds", 2},  {"mod1_src", "key", 8},        {"mod3_src", "MW", 9},
      {"mod1_src", "Filter Env", 4},  {"mod2_dst", "pwm", 6},        {"mod2_dst", "pw", 6},
      {"mod2_dst", "volume", 7},      {"mod6_dst", "osc2", 2},       {"lfo1_sync", "free", 0},
      {"delay_sync", "1/8", 9},       {"delay_sync", "1/8D", 8},     {"lfo2_sync", "1/16t", 12},
      {"arp_mode", "ping-pong", 2},   {"arp_mode", "random", 4},     {"arp_mode", "as played", 3},
      {"arp_rate", "1/32", 6},        {"voicing", "paraphonic", 1},  {"priority", "highest", 2},
      {"glide_curve", "exp", 1},      {"osc1_octave", "16", 1},      {"osc3_octave", "8'", 2},
      {"noise_type", "PINK", 1},      {"env_trigger", "Legato", 1},  {"sub_wave", "sine", 1},
  };
  for (const Case& c : cases) {
    auto v = enum_value(row(c.row), c.text);
    // The assertion must come before `*v` is read, and its message calls `v.error()` only when it
    // fails, when there is an error to read.
    ASSERT_TRUE(v.ok()) << c.row << " '" << c.text << "': " << v.error();
    EXPECT_EQ(*v, c.want) << c.row << " '" << c.text << "'";
  }
}

TEST(ZorvikChoices, RefusalsNameTheChoices) {
  struct Case {
    std::string_view row, text, error;
  };
  // Two kinds of refusal: a row with a list quotes the text as typed and gives its names in index
  // order, while a numeric row refuses with no list. Empty text is refused too, not taken as the
  // first choice.
  const Case cases[] = {
      {"osc3_wave", "variable",
       "'variable' is not a choice for osc3_wave. Use one of: triangle, sharktooth, saw, square, wide_pulse, "
       "narrow_pulse"},
      {"cutoff", "x", "'cutoff' is a number, not a named choice"},
      {"osc2_sync", "on", "'osc2_sync' is a number, not a named choice"},
      {"osc1_shape", "saw", "'osc1_shape' is a number, not a named choice"},
      {"slope", "36dB", "'36dB' is not a choice for slope. Use one of: 6, 12, 18, 24"},
      {"arp_mode", "S&H", "'S&H' is not a choice for arp_mode. Use one of: up, down, up_down, order, random"},
      {"mod1_dst", "var", "'var' is not a choice for mod1_dst. Use one of: none, pitch, osc2_pitch, cutoff, "
                          "resonance, wave, pwm, amp, drive"},
      {"sub_octave", "", "'' is not a choice for sub_octave. Use one of: -1, -2"},
  };
  for (const Case& c : cases) {
    auto v = enum_value(row(c.row), c.text);
    ASSERT_FALSE(v.ok()) << c.row << " '" << c.text << "'";
    // The whole message is compared, so adding, renaming or reordering a row's choices means
    // changing its string here.
    EXPECT_EQ(v.error(), c.error);
  }
}

TEST(ZorvikChoices, EveryNameReadsBackAsItsIndex) {
  for (size_t r = 0; r < kRowCount; ++r) {
    auto names = enum_names(r);
    // Numeric rows have no name list and are skipped.
    if (!names) continue;
    for (size_t i = 0; i < names->size(); ++i) {
      // This catches an alternative spelling that captures another choice's listed name in the
      // same row.
      auto v = enum_value(r, (*names)[i]);
      ASSERT_TRUE(v.ok()) << PARAMS[r].name << " " << (*names)[i];
      EXPECT_EQ(*v, double(i)) << PARAMS[r].name << " " << (*names)[i];
      EXPECT_EQ(enum_text(r, double(i)), (*names)[i]);
    }
  }
}

TEST(ZorvikChoices, ValueToNameRoundsAndStopsAtTheList) {
  const size_t slope = row("slope");
  const double inf = std::numeric_limits<double>::infinity();
  // NaN reads as the first choice.
  EXPECT_EQ(enum_text(slope, std::nan("")), "6");
  EXPECT_EQ(enum_text(slope, 2.4), "18");
  EXPECT_EQ(enum_text(slope, 2.5), "24");  // halves away from zero
  // The two ends differ: values below the list are held to index 0, while those past its end give
  // no name.
  EXPECT_EQ(enum_text(slope, -7), "6");
  EXPECT_EQ(enum_text(slope, -inf), "6");
  EXPECT_FALSE(enum_text(slope, 3.6));  // index 4 is past the list
  // A value this large fits no integer type, so the range has to be settled before any conversion
  // to an index.
  EXPECT_FALSE(enum_text(slope, 1e300));
  EXPECT_FALSE(enum_text(slope, inf));
  EXPECT_FALSE(enum_text(row("cutoff"), 0));
  // The argument is an index, so 1 names the second choice.
  EXPECT_EQ(enum_text(row("sub_octave"), 1), "-2");
}

}  // namespace
