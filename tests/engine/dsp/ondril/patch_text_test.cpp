// Ondril value texts: display rounding, value texts by unit, modulation depths, macro labels,
// envelope summaries and short labels, as the panel and the patch description show them.
#include "engine/dsp/ondril/patch_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/dsp/ondril/mod.h"
#include "tests/support/ondril_slots.h"

namespace {

namespace od = dsp::ondril;
namespace patch = dsp::ondril::patch;

// An unknown name is reported as a failure and row 0 is used in its place, so the remaining cases
// of a table still run.
uint32_t row(std::string_view name) {
  const auto r = od::index(name);
  EXPECT_TRUE(r.has_value()) << name;
  return r.value_or(0);
}

using test_support::ondril_slot;

TEST(OndrilPatchText, DisplayRounding) {
  struct Case {
    double x;
    const char* text;
  };
  // Precision shrinks as the value grows: three decimals below 1, two below 10, one below 100,
  // then whole numbers. Halves go away from zero, so 0.0625 gives 0.063 and -12.25 gives -12.3. A
  // negative value that rounds to zero keeps its sign, and large values print in full without an
  // exponent.
  const Case cases[] = {
      {2.0, "2"},         {0.25, "0.25"},     {1234.0, "1234"},     {1234.5, "1235"},  {99.95, "100"},
      {12.345, "12.3"},   {1.2345, "1.23"},   {0.12345, "0.123"},   {0.0625, "0.063"}, {-0.0004, "-0"},
      {-0.25, "-0.25"},   {-12.25, "-12.3"},  {150.4, "150"},       {0.0, "0"},        {1e20, "100000000000000000000"},
      {0.00001, "0"},     {-2.5, "-2.5"},     {3.84, "3.84"},
  };
  for (const Case& c : cases) EXPECT_EQ(patch::rounded(c.x), c.text) << c.x;
  // NaN passes through the rounding unchanged.
  EXPECT_TRUE(std::isnan(patch::round_display(std::numeric_limits<double>::quiet_NaN())));
}

TEST(OndrilPatchText, ValueTextByUnit) {
  struct Case {
    const char* row;
    double value;
    const char* text;
  };
  // The unit is picked before rounding, so 999.99 prints as 1000 Hz and not as 1 kHz. Choice rows
  // round to the nearest index: 8.5 gives 9, formant. An index below 0 reads as the first choice,
  // while one past the end prints a question mark. Whole-number rows drop the sign of a rounded
  // zero, so octave -0.4 is 0, but osc1_pos keeps it.
  const Case cases[] = {
      {"filter1_cutoff", 20000, "20 kHz"},  {"filter1_cutoff", 1234.5, "1.23 kHz"}, {"filter1_cutoff", 440, "440 Hz"},
      {"filter1_cutoff", 12345, "12.3 kHz"}, {"env1_attack_ms", 2, "2 ms"},         {"env1_attack_ms", 3500, "3.5 s"},
      {"env1_attack_ms", 12.5, "12.5 ms"},  {"level_db", -6, "-6 dB"},              {"pitch", 4.8, "4.8 st"},
      {"fine", -20, "-20 ct"},              {"osc1_on", 1, "on"},                   {"osc1_on", 0.5, "off"},
      {"filter1_type", 2, "hp12"},          {"filter1_type", -3, "lp12"},           {"filter1_type", 8.5, "formant"},
      {"osc1_blend", 0.8, "0.8"},           {"fx_shimmer_decay_s", 6, "6"},         {"fx_shifter_hz", -1500, "-1500 Hz"},
      {"fx_shifter_hz", 999.99, "1000 Hz"}, {"mod1_dst", 300, "?"},                 {"mod1_dst", 0, "none"},
      {"filter1_type", 10, "?"},            {"osc1_octave", -2.5, "-3"},            {"osc1_octave", -0.4, "0"},
      {"voices", 12, "12"},                 {"fx_comp_ratio", 3, "3"},              {"osc1_pos", -0.0004, "-0"},
      {"fx_eq_mid_q", 0.8, "0.8"},          {"osc1_table", 0, "Basic Shapes"},      {"fx_gate_rate", 13, "1/16"},
      {"lfo1_sync", 0, "off"},
  };
  for (const Case& c : cases) EXPECT_EQ(patch::text(row(c.row), c.value), c.text) << c.row << " " << c.value;
  // Every row has a text at its default.
  for (uint32_t r = 0; r < od::kRows; ++r) EXPECT_FALSE(patch::text(r, od::PARAMS[r].def).empty()) << od::PARAMS[r].name;
}

TEST(OndrilPatchText, DepthText) {
  struct Case {
    const char* row;
    double amount;
    const char* text;
  };
  // The amount is a share of the row's full span: pitch 0.1 gives 4.8 st out of 48, and osc1_pan
  // runs from -1 to 1, so -1 moves it by -2. Cutoff is measured in octaves, 9.97 at full depth.
  // Times are given as a percentage of the range, where halves go to the even number: 0.5, 1.5 and
  // -2.5 become 0, 2 and -2.
  const Case cases[] = {
      {"filter1_cutoff", 0.25, "+2.49 oct"},  {"filter1_cutoff", -1, "-9.97 oct"}, {"pitch", 0.1, "+4.8 st"},
      {"pitch", 0.08, "+3.84 st"},            {"env2_decay_ms", 0.3, "+30% of range"},
      {"env1_attack_ms", 0.005, "+0% of range"}, {"env1_attack_ms", 0.015, "+2% of range"},
      {"env1_attack_ms", -0.025, "-2% of range"}, {"level_db", -0.1, "-6 dB"},   {"fine", -0.1, "-20 ct"},
      {"osc1_level", 0.5, "+0.5"},            {"filter1_res", 0, "+0"},            {"fx_shifter_hz", 0.1, "+400 Hz"},
      {"fx_shifter_hz", -0.5, "-2000 Hz"},    {"fx_shimmer_decay_s", 1, "+39.7"}, {"osc1_pan", -1, "-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(patch::depth_text(row(c.row), c.amount), c.text) << c.row << " " << c.amount;
}

TEST(OndrilPatchText, MacroLabel) {
  struct Case {
    std::vector<const char*> dests;
    const char* label;
  };
  // A label names at most two targets in slot order, and repeats are merged before the limit
  // applies. Two cutoffs and a wave position therefore give "cutoff + wave", while a third
  // distinct target such as filter1_res is left out.
  const Case cases[] = {
      {{}, ""},
      {{"filter1_cutoff", "osc1_pos"}, "cutoff + wave"},
      {{"filter1_cutoff", "filter2_cutoff", "osc1_pos"}, "cutoff + wave"},
      {{"fx_reverb_mix"}, "reverb"},
      {{"fx_delay_mix"}, "delay"},
      {{"osc2_level", "osc3_level", "filter1_res"}, "osc2 + osc3"},
      {{"fx_dist_drive_db"}, "drive"},
      {{"pitch"}, "pitch"},
      {{"level_db"}, "db"},
      {{"osc1_level", "osc1_pos", "osc1_level"}, "osc1 + wave"},
      {{"env1_attack_ms"}, "attack"},
      {{"fx_chorus_rate_hz"}, "rate"},
      {{"filter1_res"}, "resonance"},
      {{"osc1_warp_amt"}, "warp"},
      {{"filter1_mix"}, "filter1"},
      {{"sub_pan"}, "pan"},
  };
  for (const Case& c : cases) {
    dsp::ParamMap map;
    int n = 1;
    // Slots are numbered from 1, but macro_label counts macros from 0, so index 0 is macro1 and
    // index 1 must stay empty.
    for (const char* d : c.dests) ondril_slot(map, n++, "macro1", d, 0.5);
    EXPECT_EQ(patch::macro_label(map, 0), c.label) << (c.dests.empty() ? "none" : c.dests[0]);
    EXPECT_EQ(patch::macro_label(map, 1), "");
  }
  // A macro used only as a via adds nothing; another macro's slots belong to that macro.
  dsp::ParamMap map;
  ondril_slot(map, 1, "lfo1", "filter1_cutoff", 0.5, "macro2");
  ondril_slot(map, 2, "macro3", "pitch", 0.5);
  ondril_slot(map, 3, "macro2", "osc1_pos", 0.0);  // inactive: amount 0
  EXPECT_EQ(patch::macro_label(map, 1), "");
  EXPECT_EQ(patch::macro_label(map, 2), "pitch");
}

TEST(OndrilPatchText, EnvelopeAndShortLabel) {
  dsp::ParamMap map;
  EXPECT_EQ(patch::env_text(map, 0), "A 2 ms D 300 ms S 1 R 120 ms");
  EXPECT_EQ(patch::env_text(map, 1), "A 2 ms D 400 ms S 0 R 200 ms");
  // Hold is left out of the text until it is set, as the two lines above show.
  map["env1_hold_ms"] = 12.5;
  map["env1_release_ms"] = 2500;
  map["env1_sustain"] = 0.333333;
  EXPECT_EQ(patch::env_text(map, 0), "A 2 ms D 300 ms S 0.333 R 2.5 s hold 12.5 ms");
  // An attack of 0 is a real value and must print as 0 ms, not fall back to the 2 ms default.
  map["env4_attack_ms"] = 0;
  EXPECT_EQ(patch::env_text(map, 3), "A 0 ms D 400 ms S 0 R 200 ms");

  // Unit endings such as db, ms and hz are stripped, repeatedly if need be, so a_db_ms_ms leaves
  // just a. Other endings such as amt stay, and underscores become spaces.
  EXPECT_EQ(patch::short_label("fx_dist_drive_db"), "fx dist drive");
  EXPECT_EQ(patch::short_label("env1_attack_ms"), "env1 attack");
  EXPECT_EQ(patch::short_label("osc1_warp_amt"), "osc1 warp amt");
  EXPECT_EQ(patch::short_label("fx_chorus_rate_hz"), "fx chorus rate");
  EXPECT_EQ(patch::short_label("a_db_ms_ms"), "a");
}

// kRows is the first index past the table. Both functions must end the process there and not read
// beyond it.
TEST(OndrilPatchTextDeath, RowPastTheTableStops) {
  EXPECT_DEATH(patch::text(od::kRows, 0), "");
  EXPECT_DEATH(patch::depth_text(od::kRows, 0), "");
}

}  // namespace
