/*
 * Checks how EQ parameter maps are upgraded, edited and given new bands, without processing audio.
 * Maps in the older naming go through migrate, which rewrites them in place as a full 24-band map;
 * merge and add_band do that step themselves before they act. The calls that can fail report it as
 * text, through an optional or a Pick, and the refused merges and the refused add_band here must
 * leave the map exactly as it was. Bands are numbered from 1 in the keys, but legacy_band answers
 * an index from 0 while add_band answers the number used in the keys.
 */
#include "engine/dsp/eq/layout.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/dsp/merge.h"
#include "engine/dsp/registry.h"

namespace {

using namespace dsp::eq;

// Compared as a whole string with the errors of merge, legacy_band and add_band, so all three must
// give exactly this wording.
const std::string kFull = "all 24 EQ bands are in use — turn one off first (bN_on = 0)";

// A map in the 24-band layout with the given bands (numbers) on.
dsp::ParamMap with_on(std::initializer_list<int> numbers) {
  // Starting from defaults() keeps the map in the current layout, so merge and add_band have
  // nothing to migrate and the tests see only their own changes.
  dsp::ParamMap m = defaults();
  for (int n : numbers) m[fmt::format("b{}_on", n)] = 1.0;
  return m;
}

TEST(EqMigration, OlderOrIncompleteMapsAreDetected) {
  EXPECT_TRUE(needs_migration({}));
  EXPECT_TRUE(needs_migration({{"b1_gain", 3}}));
  // A single on switch is enough to count as the current layout, even with the other keys absent;
  // one older name beside it, as in the next check, makes the map older again.
  EXPECT_FALSE(needs_migration({{"b1_on", 0}}));
  EXPECT_TRUE(needs_migration({{"b1_on", 0}, {"lp_freq", 9000}}));
  EXPECT_FALSE(needs_migration(defaults()));
}

TEST(EqMigration, TheSevenBandLayoutMovesToItsBands) {
  // The nonzero b1_gain turns band 1 on, while the zero ls_gain leaves band 5 off. An unknown key
  // such as junk is dropped.
  dsp::ParamMap m{{"b1_gain", 3}, {"hp_on", 1}, {"hp_freq", 40}, {"ls_gain", 0}, {"junk", 5}};
  migrate(m);
  dsp::ParamMap want = defaults();
  // band 1: a bell at 300 Hz, +3 dB, Q 1, on
  want["b1_type"] = 0; want["b1_freq"] = 300; want["b1_gain"] = 3; want["b1_q"] = 1; want["b1_on"] = 1;
  // bands 2 and 3: bells at their older frequencies, flat, off
  want["b2_freq"] = 1000; want["b3_freq"] = 3500;
  // band 4: a low cut at 40 Hz, Q 0.7071, slope 12, on
  want["b4_type"] = 3; want["b4_freq"] = 40; want["b4_q"] = 0.7071067811865476; want["b4_slope"] = 12;
  want["b4_on"] = 1;
  // band 5: a low shelf at 120 Hz, flat, off
  want["b5_type"] = 1; want["b5_freq"] = 120; want["b5_q"] = 0.7071067811865476; want["b5_on"] = 0;
  // Comparing whole maps also proves that the older keys are gone and that bands 6 to 24 stay at
  // their defaults.
  EXPECT_EQ(m, want);
}

TEST(EqMigration, AMixedMapKeepsItsBandsAndMovesOnlyTheOlderOnes) {
  dsp::ParamMap m = with_on({1});
  m["b1_gain"] = -4;
  m["b2_freq"] = 777;
  // Only a frequency is given for the older shelf, with no gain, so band 5 takes its type and
  // frequency but stays off.
  m["ls_freq"] = 150;
  migrate(m);
  EXPECT_EQ(m.at("b1_gain"), -4.0);
  EXPECT_EQ(m.at("b1_on"), 1.0);
  EXPECT_EQ(m.at("b2_freq"), 777.0);
  EXPECT_EQ(m.at("b5_type"), 1.0);
  EXPECT_EQ(m.at("b5_freq"), 150.0);
  EXPECT_EQ(m.at("b5_on"), 0.0);
  EXPECT_EQ(m.count("ls_freq"), 0u);
  // 4 global parameters plus 24 bands of 10 properties make 244, so no older key is left over and
  // none is missing.
  EXPECT_EQ(m.size(), 244u);
}

TEST(EqMerge, NamesAreAppliedAndTouchedBandsTurnOn) {
  struct Case {
    const char* what;
    dsp::ParamMap start, edits, want_changes;
  };
  const dsp::ParamMap base = defaults();
  // Two low cuts are on at once, so switching off the older hp must pick one: band 4 goes off and
  // band 9 keeps running.
  dsp::ParamMap two_cuts = with_on({4, 9});
  two_cuts["b4_type"] = 3;
  two_cuts["b9_type"] = 3;
  // Each row lists only the keys that should differ from the start map. Values are corrected on
  // the way in: scale 5 is held to 2, solo_band 3.6 becomes 4, and a frequency of 1e6 stops at
  // 30000.
  const Case cases[] = {
      {"a band property turns the band on", base, {{"b3_freq", 2000}}, {{"b3_freq", 2000}, {"b3_on", 1}}},
      {"an on switch in the same set wins", base, {{"b3_freq", 2000}, {"b3_on", 0}}, {{"b3_freq", 2000}}},
      {"leading zeros in the band number", base, {{"b07_gain", 4}}, {{"b7_gain", 4}, {"b7_on", 1}}},
      {"a leading plus in the band number", base, {{"b+2_q", 3}}, {{"b2_q", 3}, {"b2_on", 1}}},
      {"an older freq prepares band 4 and leaves it off",
       base,
       {{"hp_freq", 60}},
       {{"b4_type", 3}, {"b4_freq", 60}, {"b4_q", 0.7071067811865476}}},
      {"an older cut switched off turns off the first cut only", two_cuts, {{"hp_on", 0}}, {{"b4_on", 0}}},
      {"an older shelf gain turns its band on",
       base,
       {{"hs_gain", -2}},
       {{"b6_type", 2}, {"b6_gain", -2}, {"b6_q", 0.7071067811865476}, {"b6_on", 1}}},
      {"scale is clamped", base, {{"scale", 5}}, {{"scale", 2}}},
      {"solo_band is rounded", base, {{"solo_band", 3.6}}, {{"solo_band", 4}}},
      {"auto_gain is rounded", base, {{"auto_gain", 0.4}}, {{"auto_gain", 0}}},
      {"band values are clamped", base, {{"b1_freq", 1e6}}, {{"b1_freq", 30000}, {"b1_on", 1}}},
  };
  for (const Case& c : cases) {
    dsp::ParamMap m = c.start;
    ASSERT_EQ(merge(m, c.edits), std::nullopt) << c.what;
    // The expected map is the start map with the listed changes laid over it, so a change to any
    // unlisted key fails the row as well.
    dsp::ParamMap want = c.start;
    for (const auto& [k, v] : c.want_changes) want[k] = v;
    EXPECT_EQ(m, want) << c.what;
  }
}

TEST(EqMerge, AnOlderMapIsMigratedFirst) {
  dsp::ParamMap m{{"b1_gain", 2}};
  // The edit touches no band, so b1_on can only come from the migration.
  ASSERT_EQ(merge(m, {{"output_db", 3}}), std::nullopt);
  EXPECT_EQ(m.size(), 244u);
  EXPECT_EQ(m.at("b1_on"), 1.0);
  EXPECT_EQ(m.at("output_db"), 3.0);
}

TEST(EqMerge, AnUnknownNameIsRefusedAndNothingChanges) {
  // The names cover band numbers out of range (0 and 25), a missing number, an unknown property,
  // and older prefixes with a property that they do not accept.
  for (const char* bad : {"hs_q", "b25_on", "b0_gain", "b_gain", "b1_colour", "hp_gain", "ls_on", "gain"}) {
    dsp::ParamMap m{{"b1_gain", 2}};  // older: a refused merge must not even migrate it
    const dsp::ParamMap before = m;
    const auto err = merge(m, {{"b1_freq", 900}, {bad, 1}, {"output_db", 1}});
    ASSERT_TRUE(err.has_value()) << bad;
    EXPECT_EQ(*err, unknown(bad));
    EXPECT_EQ(m, before) << bad;
  }
  // The loop above gets its expected text from unknown() itself, so the wording is pinned here
  // once as a literal.
  EXPECT_EQ(unknown("hs_q"),
            "'eq' has no parameter 'hs_q'. Valid: output_db, auto_gain, scale, solo_band, and for each band "
            "b1…b24: bN_on, bN_type, bN_freq, bN_gain, bN_q, bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range, "
            "bN_bypass (see fx_params)");
}

TEST(EqMerge, AFullEqRefusesAnOlderBandAndNothingChanges) {
  dsp::ParamMap m = with_on({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  const dsp::ParamMap before = m;
  // lp_freq needs a free band or an active high cut and finds neither. The b1_gain edit would be
  // valid alone, but it must not be applied either.
  EXPECT_EQ(merge(m, {{"b1_gain", 5}, {"lp_freq", 9000}}), kFull);
  EXPECT_EQ(m, before);
}

TEST(EqMerge, TheRecordsHookIsTheEqMerge) {
  const dsp::BuiltinInfo* fam = dsp::builtin_info("eq");
  ASSERT_NE(fam, nullptr);
  ASSERT_NE(fam->merge, nullptr);
  dsp::ParamMap m = defaults();
  // The hook is called through the registry record with the effect name as its first argument;
  // b2_on turning to 1 shows that the EQ rules ran rather than a plain copy of values.
  EXPECT_EQ(fam->merge("eq", m, {{"b2_gain", 1}}), std::nullopt);
  EXPECT_EQ(m.at("b2_on"), 1.0);
  EXPECT_EQ(fam->merge("eq", m, {{"nope", 1}}), unknown("nope"));
}

TEST(EqMerge, TheEnginesParameterMergeGoesThroughTheEqMerge) {
  dsp::ParamMap m{{"b1_gain", 3}};
  ASSERT_EQ(dsp::merge_params("eq", m, {{"b9_freq", 250}}), std::nullopt);
  EXPECT_EQ(m.size(), 244u);
  EXPECT_EQ(m.at("b1_on"), 1.0);  // migrated
  EXPECT_EQ(m.at("b9_on"), 1.0);  // touched
  const dsp::ParamMap before = m;
  EXPECT_EQ(dsp::merge_params("eq", m, {{"b2_gain", 1}, {"hs_q", 2}}), unknown("hs_q"));
  EXPECT_EQ(m, before);
}

TEST(EqLegacyBand, ActiveThenPreferredThenFirstFree) {
  dsp::ParamMap m = defaults();
  // band 4 is free: it is prepared as a low cut at the given frequency
  EXPECT_EQ(legacy_band(m, BandType::low_cut, 3, 80).value, 3);
  EXPECT_EQ(m.at("b4_type"), 3.0);
  EXPECT_EQ(m.at("b4_freq"), 80.0);
  // a free preferred band of the right type keeps its settings
  m["b4_freq"] = 55;
  // Band 4 is already a low cut, so the offered 80 Hz is ignored and the stored 55 Hz survives.
  EXPECT_EQ(legacy_band(m, BandType::low_cut, 3, 80).value, 3);
  EXPECT_EQ(m.at("b4_freq"), 55.0);
  // an active low cut elsewhere is the answer
  m["b10_on"] = 1;
  m["b10_type"] = 3;
  // Index 9 is band 10: a band that is on with the wanted type wins over the preferred one, which
  // is still off.
  EXPECT_EQ(legacy_band(m, BandType::low_cut, 3, 80).value, 9);
  // the preferred band in use: the first free band
  dsp::ParamMap n = with_on({1, 2, 3, 4});
  // Preferred index 3 is band 4, which is on but is no high cut, so the search falls to index 4,
  // band 5.
  EXPECT_EQ(legacy_band(n, BandType::high_cut, 3, 18000).value, 4);
  EXPECT_EQ(n.at("b5_type"), 4.0);
  dsp::ParamMap full = with_on({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  EXPECT_EQ(legacy_band(full, BandType::high_cut, 6, 18000).error, kFull);
}

TEST(EqAddBand, TheFirstFreeBandIsTurnedOnWithTheConfiguration) {
  dsp::ParamMap m = with_on({1, 2, 3, 4});
  // A bypassed band that is on still counts as in use, so band 4 must not be handed out.
  m["b4_bypass"] = 1;
  BandCfg cfg;
  cfg.type = BandType::band_pass;
  // Out-of-range settings are limited when stored: 40000 Hz becomes 30000, Q 0 becomes 0.05 and
  // slope 100 becomes 96.
  cfg.freq = 40000;
  cfg.q = 0;
  cfg.slope = 100;
  cfg.gain = 3;
  cfg.place = Place::side;
  cfg.dyn_range = -4;
  const Pick p = add_band(m, cfg);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p.value, 5);
  EXPECT_EQ(m.at("b5_on"), 1.0);
  EXPECT_EQ(m.at("b5_type"), 6.0);
  EXPECT_EQ(m.at("b5_freq"), 30000.0);
  EXPECT_EQ(m.at("b5_q"), 0.05);
  EXPECT_EQ(m.at("b5_slope"), 96.0);
  EXPECT_EQ(m.at("b5_place"), 4.0);
  EXPECT_EQ(m.at("b5_dyn_range"), -4.0);
  cfg.slope = 20;
  // The first call turned band 5 on, so the same map now yields band 6. Slope 20 is within range
  // but is stored as 18.
  EXPECT_EQ(add_band(m, cfg).value, 6);
  EXPECT_EQ(m.at("b6_slope"), 18.0);
}

TEST(EqAddBand, AFullEqAnswersTheError) {
  dsp::ParamMap m = with_on({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
  const dsp::ParamMap before = m;
  const Pick p = add_band(m, BandCfg{});
  EXPECT_FALSE(p.ok());
  EXPECT_EQ(p.error, kFull);
  EXPECT_EQ(m, before);
}

TEST(EqAddBand, AnOlderMapIsMigratedBeforeChoosing) {
  dsp::ParamMap m{{"b1_gain", 3}, {"b2_gain", 1}};
  BandCfg cfg;
  cfg.freq = 440;
  // Migration turns bands 1 and 2 on because of their nonzero gains, which makes band 3 the first
  // free one.
  EXPECT_EQ(add_band(m, cfg).value, 3);
  EXPECT_EQ(m.at("b3_freq"), 440.0);
}

}  // namespace
