/*
 * Exercises the merging of parameter edits into a device's map, the prebuild hook and the
 * sanitizing of single values. Two stub records in a small chain stand for the two paths: one
 * leaves merging to the engine's row rules, the other supplies its own merge function. Edits
 * either all take effect or, when one fails, leave the map as it was, with the failure returned as
 * text and success as nullopt. The last test runs the same contract through the registered synths,
 * looked up without a chain.
 */
#include "engine/dsp/merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/dsp/sanitize.h"

namespace {

// Two stub device records: "stub" merges row by row and snaps its ratio to 2, 4 or 10;
// "custom" brings its own merge, which writes what it is given and then refuses "bad".
constexpr dsp::ParamSpec kStubRows[] = {
    {"gain_db", "dB", "gain", -24.0, 24.0, 0.0},
    {"mode", "enum", "mode", 0.0, 3.0, 1.0},
    {"ratio", ":1", "ratio", 1.0, 20.0, 4.0},
};
constexpr dsp::ParamSpec kCustomRows[] = {{"amount", "", "amount", 0.0, 1.0, 0.5}};
// Picks the nearest of 2, 4 and 10 by ratio, not by difference: 7 is 1.75 times 4 but 10 is only
// 1.43 times 7, so it becomes 10. The logarithm needs a positive value, which the row's minimum of
// 1 guarantees once the value has been clamped.
double snap_ratio(std::string_view id, std::string_view name, double v) {
  if (id != "stub" || name != "ratio") return v;
  double best = 2.0;
  for (double c : {4.0, 10.0})
    if (std::fabs(std::log(v / c)) < std::fabs(std::log(v / best))) best = c;
  return best;
}

std::optional<std::string> custom_merge(std::string_view id, dsp::ParamMap& map, const dsp::ParamMap& edits) {
  for (const auto& [k, v] : edits) {
    // The write comes before the check on purpose: a refused "bad" is already in the map, so the
    // caller has to undo it.
    map[k] = v;
    if (k == "bad") return std::string("custom refuses 'bad'");
  }
  return std::nullopt;
}

struct Built : dsp::Prebuilt {
  double amount = 0;
};
dsp::PrebuiltPtr custom_prebuild(std::string_view, const dsp::ParamMap& map, std::optional<std::string_view> state) {
  auto b = std::make_unique<Built>();
  // Both inputs leave a trace in the result: a missing amount gives -1, and a state of any content
  // adds 1.
  b->amount = dsp::param_or(map, "amount", -1.0) + (state ? 1.0 : 0.0);
  return b;
}

const dsp::BuiltinInfo kStub{.id = "stub", .name = "Stub", .description = "a stub", .params = kStubRows,
                             .snap = &snap_ratio};
const dsp::BuiltinInfo kCustom{.id = "custom", .name = "Custom", .description = "merges itself",
                               .params = kCustomRows, .merge = &custom_merge, .prebuild = &custom_prebuild};
const dsp::BuiltinInfo* const kChain[] = {&kStub, &kCustom};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The map starts with gain_db at 1, so the not-a-number case can tell the row's default of 0 from
// an old value left in place.
TEST(MergeParams, EachEditIsMadeLegalForItsRow) {
  struct Case {
    const char* name;
    double in, out;
  };
  const Case cases[] = {
      {"gain_db", 6.5, 6.5},   {"gain_db", 30.0, 24.0}, {"gain_db", -99.0, -24.0},
      {"gain_db", kNaN, 0.0},  // not a number: the row's default
      {"mode", 2.4, 2.0},      {"mode", 2.5, 3.0},      {"mode", 9.0, 3.0},  // stepped: rounded
      {"ratio", 5.0, 4.0},     {"ratio", 7.0, 10.0},    {"ratio", 0.0, 2.0},  // clamped to 1, then snapped
  };
  for (const auto& c : cases) {
    dsp::ParamMap map{{"gain_db", 1.0}};
    EXPECT_EQ(dsp::merge_params(kChain, "stub", map, {{c.name, c.in}}), std::nullopt) << c.name;
    EXPECT_EQ(map.at(c.name), c.out) << c.name << " " << c.in;
  }
}

// Only the edited rows appear; gain_db is not filled in with its default. The snap function
// compares the id with lower-case "stub", so 9 becoming 10 also shows that it receives the
// record's id and not the caller's spelling.
TEST(MergeParams, AbsentRowsAreInsertedAndTheIdIgnoresLetterCase) {
  dsp::ParamMap map;
  EXPECT_EQ(dsp::merge_params(kChain, "STUB", map, {{"ratio", 9.0}, {"mode", 0.0}}), std::nullopt);
  EXPECT_EQ(map, (dsp::ParamMap{{"mode", 0.0}, {"ratio", 10.0}}));
}

TEST(MergeParams, ANameThatIsNoRowListsTheValidOnesAndChangesNothing) {
  dsp::ParamMap map{{"gain_db", 1.0}, {"ratio", 4.0}};
  const dsp::ParamMap before = map;
  // "gain_db" sorts before "nope" and would be written first.
  const auto err = dsp::merge_params(kChain, "stub", map, {{"gain_db", 12.0}, {"nope", 1.0}});
  EXPECT_EQ(err, "'stub' has no parameter 'nope'. Valid: gain_db, mode, ratio");
  EXPECT_EQ(map, before);
}

TEST(MergeParams, AnUnknownDeviceIsRefused) {
  dsp::ParamMap map{{"x", 1.0}};
  EXPECT_EQ(dsp::merge_params(kChain, "nothing", map, {{"x", 2.0}}), "unknown builtin 'nothing'");
  // The overload without a chain must give the same text.
  EXPECT_EQ(dsp::merge_params("nothing", map, {{"x", 2.0}}), "unknown builtin 'nothing'");
  EXPECT_EQ(map.at("x"), 1.0);
}

TEST(MergeParams, ARecordsMergeIsUsedAndItsFailureLeavesTheMapUnchanged) {
  dsp::ParamMap map{{"amount", 0.5}};
  EXPECT_EQ(dsp::merge_params(kChain, "custom", map, {{"amount", 7.0}}), std::nullopt);
  EXPECT_EQ(map.at("amount"), 7.0);  // the record's own rule: no clamping here

  const dsp::ParamMap before = map;
  // "amount" sorts before "bad", so custom_merge has written both by the time it refuses. The
  // unchanged map therefore proves a rollback, not just an early exit.
  EXPECT_EQ(dsp::merge_params(kChain, "custom", map, {{"amount", 0.1}, {"bad", 1.0}}), "custom refuses 'bad'");
  EXPECT_EQ(map, before);
}

// An empty optional means there is no prebuild to run, whether the record lacks one or the id is
// unknown. The amount of 1.25 is 0.25 from the map plus 1 for the state, so both reached the
// function.
TEST(Prebuild, OnlyRecordsWithAPrebuildGiveData) {
  const dsp::ParamMap map{{"amount", 0.25}};
  auto built = dsp::prebuild(kChain, "custom", map, std::string_view("{}"));
  ASSERT_TRUE(built.has_value());
  ASSERT_NE(built->get(), nullptr);
  // The downcast is valid because custom_prebuild creates a Built.
  EXPECT_EQ(static_cast<Built&>(**built).amount, 1.25);
  EXPECT_FALSE(dsp::prebuild(kChain, "stub", map, std::nullopt).has_value());
  EXPECT_FALSE(dsp::prebuild(kChain, "nothing", map, std::nullopt).has_value());
}

// The unit must match exactly: "oct" is stepped, while "oct." and "octaves" are continuous.
TEST(Sanitize, SteppedRowsAreRecognisedByTheirUnit) {
  struct Case {
    const char* unit;
    bool stepped;
  };
  for (const Case c : {Case{"bool", true}, Case{"enum", true}, Case{"oct", true}, Case{"slot", true},
                       Case{"steps", true}, Case{"voices", true}, Case{"oct.", false}, Case{"octaves", false},
                       Case{"dB", false}, Case{"", false}, Case{"st", false}}) {
    const dsp::ParamSpec row{"x", c.unit, "", -10.0, 10.0, 0.0};
    EXPECT_EQ(dsp::is_stepped(row), c.stepped) << c.unit;
    EXPECT_EQ(dsp::sanitize(row, -2.5), c.stepped ? -3.0 : -2.5) << c.unit;  // half away from zero
  }
  const dsp::ParamSpec row{"x", "dB", "", -10.0, 10.0, 3.0};
  // Infinity is treated like not-a-number and gives the default of 3, not the upper limit of 10.
  EXPECT_EQ(dsp::sanitize(row, std::numeric_limits<double>::infinity()), 3.0);
  // Clamping comes before snapping: 99 becomes 10 and is then halved to 5. The other order would
  // give 49.5 and end at 10.
  EXPECT_EQ(dsp::sanitize(row, 99.0, "dev", [](std::string_view, std::string_view, double v) { return v / 2; }), 5.0);
}

}  // namespace

// The two synths bring their own merges: the engine's merge answers their texts and still
// leaves the map untouched when any edit fails.
TEST(MergeParams, TheSynthsMergeThroughTheirOwnRules) {
  struct Case {
    // The expected text is a prefix without the closing quote, so whatever follows the name is
    // left open.
    std::string_view id, good, unknown_text;
    double good_in, good_out;
  };
  const Case cases[] = {
      {"ondril", "filter1_cutoff", "Ondril has no parameter 'zzz", -5, 20},
      {"zorvik", "cutoff", "Zorvik has no parameter 'zzz", -5, 20},
  };
  for (const Case& c : cases) {
    dsp::ParamMap map;
    // An out-of-range number is accepted and clamped: -5 is stored as 20.
    ASSERT_EQ(dsp::merge_params(c.id, map, {{std::string(c.good), c.good_in}}), std::nullopt) << c.id;
    EXPECT_EQ(map.at(std::string(c.good)), c.good_out) << c.id;

    const dsp::ParamMap before = map;
    // The good edit sorts before the unknown one, so the device's own merge writes it first.
    auto err = dsp::merge_params(c.id, map, {{std::string(c.good), 100.0}, {"zzz", 1.0}});
    ASSERT_TRUE(err.has_value()) << c.id;
    EXPECT_TRUE(err->starts_with(c.unknown_text)) << *err;
    EXPECT_EQ(map, before) << c.id;

    // Unlike the row-by-row merge, which puts in the default, these devices refuse a value that is
    // not a number.
    err = dsp::merge_params(c.id, map, {{std::string(c.good), std::numeric_limits<double>::quiet_NaN()}});
    ASSERT_TRUE(err.has_value()) << c.id;
    EXPECT_EQ(*err, std::string(c.good) + " must be a finite number");
    EXPECT_EQ(map, before) << c.id;
  }
}
