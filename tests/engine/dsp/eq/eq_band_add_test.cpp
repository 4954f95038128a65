/*
 * Checks the command that adds an EQ band to a parameter map from JSON arguments. It either
 * succeeds, changing the map and answering the new band's one-based number and name prefix, or
 * returns an error text and leaves the map as it was. The tests therefore look at both the answer
 * and the map after the call.
 */
#include "engine/commands/eq_band_add.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/dsp/eq/band.h"

namespace {

using nlohmann::json;

TEST(EqBandAddCommand, AddsTheBandAndAnswersItsNumber) {
  struct Case {
    const char* args;
    int band;
    dsp::ParamMap want;  // values of the added band (as band 1)
  };
  const double kHalf = 0.7071067811865476;
  // Without a given q the type decides: 1 for the bell, 0.7071 for the cut and the shelf, 0.5 for
  // the tilt. Given values are fitted to the parameter rows, so slope 20 becomes 18 and 40000 Hz
  // becomes 30000. The keys target and plugin are passed over.
  const Case cases[] = {
      {R"({"freq": 440})", 1, {{"b1_type", 0}, {"b1_freq", 440}, {"b1_q", 1}, {"b1_slope", 12}, {"b1_place", 0}}},
      {R"({"freq": 80, "type": "Low-Cut", "slope": 20, "target": "x", "plugin": "p"})",
       1,
       {{"b1_type", 3}, {"b1_q", kHalf}, {"b1_slope", 18}}},
      {R"({"freq": 5000, "type": 2, "gain": -3, "place": "Centre"})",
       1,
       {{"b1_type", 2}, {"b1_gain", -3}, {"b1_q", kHalf}, {"b1_place", 3}}},
      {R"({"freq": 900, "type": "notch", "q": 9, "place": 2, "dyn_thresh": -20, "dyn_range": -6})",
       1,
       {{"b1_type", 5}, {"b1_q", 9}, {"b1_place", 2}, {"b1_dyn_thresh", -20}, {"b1_dyn_range", -6}}},
      {R"({"freq": 40000, "type": "tilt", "gain": 99})", 1, {{"b1_freq", 30000}, {"b1_gain", 30}, {"b1_q", 0.5}}},
  };
  for (const Case& c : cases) {
    dsp::ParamMap params = dsp::eq::defaults();
    const auto a = commands::eq_band_add(params, json::parse(c.args));
    // What follows << is evaluated on failure alone, when a.error does hold a text.
    ASSERT_FALSE(a.error) << c.args << ": " << *a.error;
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(a.value, (json{{"band", c.band}, {"prefix", fmt::format("b{}", c.band)}})) << c.args;
    EXPECT_EQ(params.at("b1_on"), 1.0) << c.args;
    EXPECT_EQ(params.at("b1_bypass"), 0.0) << c.args;
    for (const auto& [k, v] : c.want) EXPECT_EQ(params.at(k), v) << c.args << " " << k;
  }
}

TEST(EqBandAddCommand, BadArgumentsAreRefusedAndNothingChanges) {
  struct Case {
    const char* args;
    std::string error;
  };
  const Case cases[] = {
      {R"({})", "missing 'freq'"},
      {R"({"freq": "loud"})", "'freq' must be a number"},
      {R"({"freq": 100, "type": "shelf"})",
       "unknown band type 'shelf'. Use one of: bell, low_shelf, high_shelf, low_cut, high_cut, notch, band_pass, "
       "tilt"},
      {R"({"freq": 100, "place": "both "})",
       "unknown placement 'both '. Use one of: stereo, left, right, mid, side"},
      {R"({"freq": 100, "type": true})", "'type' must be a name"},
      {R"({"freq": 100, "place": [1]})", "'place' must be a name"},
      {R"({"freq": 100, "gain": "up"})", "'gain' must be a number"},
  };
  for (const Case& c : cases) {
    dsp::ParamMap params{{"b1_gain", 2}};  // older layout: not even migrated on a refusal
    const dsp::ParamMap before = params;
    const auto a = commands::eq_band_add(params, json::parse(c.args));
    ASSERT_TRUE(a.error) << c.args;
    EXPECT_EQ(*a.error, c.error);
    EXPECT_EQ(params, before);
  }
}

TEST(EqBandAddCommand, AFullEqPassesTheErrorOn) {
  dsp::ParamMap params = dsp::eq::defaults();
  for (int b = 1; b <= 24; ++b) params[fmt::format("b{}_on", b)] = 1;
  const dsp::ParamMap before = params;
  // The map is already complete here, so the comparison below shows that the refusal itself writes
  // nothing.
  const auto a = commands::eq_band_add(params, json{{"freq", 100}});
  ASSERT_TRUE(a.error);
  EXPECT_EQ(*a.error, "all 24 EQ bands are in use — turn one off first (bN_on = 0)");
  EXPECT_EQ(params, before);
}

TEST(EqBandAddCommand, AnOlderMapIsMigratedOnSuccess) {
  dsp::ParamMap params{{"b1_gain", 2}, {"hp_on", 1}};
  const auto a = commands::eq_band_add(params, json{{"freq", 100}});
  ASSERT_FALSE(a.error);
  // Band 1 counts as taken after the migration, so the answer is 2, and the old hp_on switch shows
  // up as b4_on.
  EXPECT_EQ(a.value["band"], 2);
  EXPECT_EQ(params.size(), 244u);
  EXPECT_EQ(params.at("b4_on"), 1.0);
}

}  // namespace
