#include "engine/commands/dispatcher.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/args.h"
#include "engine/dsp/registry.h"

namespace {

using commands::Json;
using commands::Outcome;

// Edits the state before failing, which lets a test see whether edits survive an error.
Outcome drums(std::string_view name, const Json&, model::Plugin& m) {
  if (name != "tamblo_kit_load") return Outcome::not_mine();
  m.state = "{\"kit\":1}";
  return Outcome::fail("no kit called 'x'");
}
// Claims a whole prefix, so it overlaps with greedy on "kavori_load"; the gain it sets shows that
// it ran.
Outcome amp(std::string_view name, const Json&, model::Plugin& m) {
  if (name.substr(0, 7) != "kavori_") return Outcome::not_mine();
  m.params["gain"] = 2.0;
  return Outcome::ok({{"by", "amp"}});
}
Outcome greedy(std::string_view name, const Json&, model::Plugin&) {
  if (name != "kavori_load" && name != "shared") return Outcome::not_mine();
  return Outcome::ok({{"by", "greedy"}});
}

TEST(Dispatcher, TheFirstHandlerThatTakesACommandAnswersIt) {
  // The null entry stands for a device without commands: the walk must step over it to reach amp.
  const commands::Handler order[] = {drums, nullptr, amp, greedy};
  model::Plugin m;
  auto a = commands::dispatch(order, "kavori_load", Json::object(), m);
  ASSERT_TRUE(a.is_value());
  EXPECT_EQ(a.value["by"], "amp");  // asked before the later handler that also takes it
  EXPECT_EQ(m.params.at("gain"), 2.0);

  // drums and amp both decline this name, so the walk has to go on to the last entry.
  auto b = commands::dispatch(order, "shared", Json::object(), m);
  ASSERT_TRUE(b.is_value());
  EXPECT_EQ(b.value["by"], "greedy");
}

TEST(Dispatcher, AnErrorStopsTheWalkAndKeepsTheHandlersEdits) {
  const commands::Handler order[] = {drums, amp};
  model::Plugin m;
  auto out = commands::dispatch(order, "tamblo_kit_load", Json::object(), m);
  ASSERT_TRUE(out.is_error());
  EXPECT_EQ(out.error, "no kit called 'x'");
  EXPECT_EQ(m.state, "{\"kit\":1}");
}

TEST(Dispatcher, CommandsNobodyTakesLiveInKestrune) {
  model::Plugin m;
  m.device_id = "eq";
  // A copy taken up front, to show that commands nobody takes leave params and state as they were.
  const model::Plugin before = m;
  for (const char* name : {"sound_preview", "sound_preview_stop", "synth_tables", "fx_params", "halvo_crate",
                           "lumare_describe", "kavori_scan", "vocoder", ""}) {
    auto out = commands::plugin_command(name, Json::object(), m);
    ASSERT_TRUE(out.is_error()) << name;
    EXPECT_EQ(out.error, "That lives in Kestrune") << name;
  }
  EXPECT_EQ(m.params, before.params);
  EXPECT_EQ(m.state, before.state);
  // The handlers are the device records' commands in the device list's order (the EQ's
  // "eq_band_add", the Ondril synth's, the Zorvik synth's, the slicer's, the amp-capture
  // device's, the drum machine's, the chord device's, the multi-sample device's), then the sound
  // browser.
  ASSERT_EQ(commands::handlers().size(), 9u);
  // Position matters because the first taker wins, so slots 0 to 7 are compared one by one with
  // the device records.
  EXPECT_EQ(commands::handlers()[0], dsp::builtin_info("eq")->command);
  EXPECT_EQ(commands::handlers()[1], dsp::builtin_info("ondril")->command);
  EXPECT_EQ(commands::handlers()[2], dsp::builtin_info("zorvik")->command);
  EXPECT_EQ(commands::handlers()[3], dsp::builtin_info("pelkin")->command);
  EXPECT_EQ(commands::handlers()[4], dsp::builtin_info("kavori")->command);
  EXPECT_EQ(commands::handlers()[5], dsp::builtin_info("tamblo")->command);
  EXPECT_EQ(commands::handlers()[6], dsp::builtin_info("lumare")->command);
  EXPECT_EQ(commands::handlers()[7], dsp::builtin_info("sampled")->command);
}

TEST(ArgumentReaders, TableOfKeysAndValues) {
  const Json args = {{"instrument", "Grand"}, {"n", 3}, {"x", 2.5}, {"flag", true}, {"nil", nullptr}};
  struct Case {
    Json args;
    const char* key;
    std::optional<std::string> s;  // none: fails with "missing '<key>'"
  };
  // A value of another type counts as missing rather than being converted: the number 3 is not
  // read as "3". Arguments that are an array, a bare string or null behave like an object without
  // the key.
  const Case cases[] = {
      {args, "instrument", "Grand"},
      {args, "missing_key", std::nullopt},
      {args, "n", std::nullopt},
      {args, "flag", std::nullopt},
      {args, "nil", std::nullopt},
      {Json::array({"instrument"}), "instrument", std::nullopt},
      {Json("instrument"), "instrument", std::nullopt},
      {Json(), "instrument", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = commands::s(c.args, c.key);
    if (c.s) {
      ASSERT_TRUE(got.ok()) << c.key;
      EXPECT_EQ(*got, *c.s);
    } else {
      ASSERT_FALSE(got.ok()) << c.key;
      EXPECT_EQ(got.error(), std::string("missing '") + c.key + "'");
    }
    // The optional reader must agree with the required one, giving none exactly where that one
    // fails.
    EXPECT_EQ(commands::os(c.args, c.key), c.s) << c.key;
  }
  // Only a real boolean is accepted, so 3 does not pass as true.
  EXPECT_EQ(commands::ob(args, "flag"), true);
  EXPECT_EQ(commands::ob(args, "n"), std::nullopt);
  EXPECT_EQ(commands::ob(args, "instrument"), std::nullopt);
  // Integers and fractions both read as double, but a boolean does not turn into 1.0.
  EXPECT_EQ(commands::of(args, "n"), 3.0);
  EXPECT_EQ(commands::of(args, "x"), 2.5);
  EXPECT_EQ(commands::of(args, "flag"), std::nullopt);
  EXPECT_EQ(commands::of(args, "instrument"), std::nullopt);
  EXPECT_EQ(commands::of(Json::array(), "x"), std::nullopt);
  EXPECT_EQ(commands::of(Json{{"neg", -4}}, "neg"), -4.0);
}

// A fraction counts quarter notes as one beat, so it is multiplied by 4; T takes two thirds and D
// or a trailing dot one and a half. "1/8T" is 4 / 8 * 2 / 3 = 1/3. A plain number is already in
// beats, and the dot in "0.5" is decimal while the one in "1." makes it dotted, giving 1.5.
TEST(GridBeats, NoteValuesInBeats) {
  struct Case {
    const char* text;
    double beats;
  };
  const Case good[] = {
      {"1/4", 1.0},   {"1/16", 0.25},      {"1/8T", 1.0 / 3.0}, {"1/8t", 1.0 / 3.0}, {"1/8D", 0.75},
      {"1/4.", 1.5},  {"2", 2.0},          {"0.5", 0.5},        {" 1/2 ", 2.0},      {"1/1", 4.0},
      {"3/8", 1.5},   {"1/4T", 2.0 / 3.0}, {"1.", 1.5},
  };
  for (const auto& c : good) {
    auto got = commands::grid_beats(c.text);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error();
    EXPECT_NEAR(*got, c.beats, 1e-12) << c.text;
  }
  // Zero, negative and non-finite lengths are refused along with malformed text, and the message
  // quotes the input as given.
  for (const char* bad : {"", "T", "0", "-1/4", "1/0", "0/4", "abc", "1/", "/4", "1/4x", "inf", "nan", "1//4"}) {
    auto got = commands::grid_beats(bad);
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error(), std::string("'") + bad + "' is not a note value");
  }
}

}  // namespace

namespace {

// Goes through the real handler list: the first band added is number 1, its parameters carry the
// prefix "b1", and the unrelated "target" key does not get in the way.
TEST(Dispatcher, EqBandAddIsAnsweredThroughItsSlot) {
  model::Plugin m;
  m.device_id = "eq";
  auto out = commands::plugin_command("eq_band_add", {{"type", "bell"}, {"freq", 1000.0}, {"target", "x"}}, m);
  ASSERT_TRUE(out.is_value()) << out.error;
  EXPECT_EQ(out.value["band"], 1);
  EXPECT_EQ(out.value["prefix"], "b1");
  EXPECT_EQ(m.params.at("b1_on"), 1.0);
  // The handler's own error must come back, not the general answer for commands nobody takes.
  auto missing = commands::plugin_command("eq_band_add", {{"type", "bell"}}, m);
  ASSERT_TRUE(missing.is_error());
  EXPECT_EQ(missing.error, "missing 'freq'");
}

}  // namespace
