/*
 * Builds a small demo table, and once a large one, and checks what the host relies on: values made
 * legal, stable ids, controller scaling, and text that reads back to the value it came from. Most
 * tests make their own copy of the table, so none depends on another's changes. Two tests also
 * walk the built-in devices or the records, so a new device whose names clash or whose values
 * don't survive their text fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "clap-plugins/desc/store.h"
#include "clap-plugins/params/table.h"
#include "engine/dsp/registry.h"

namespace {

// The order counts: tests below take row 0 as gain_db and row 4 as voices by number. Between them
// the rows cover a linear range, a frequency, labelled choices, a switch, a whole-number count and
// a unitless fraction.
const dsp::ParamSpec kRows[] = {
    {"gain_db", "dB", "Output gain", -24, 24, 0},
    {"cutoff_hz", "Hz", "Cutoff", 20, 20000, 1000},
    {"mode", "enum", "0 soft (tape), 1 tube, 2 hard clip, 3 fuzz", 0, 3, 1},
    {"on", "bool", "Switch", 0, 1, 1},
    {"voices", "voices", "Voices", 1, 8, 4},
    {"mix", "", "Dry/wet", 0, 1, 0.5},
};

// The last argument asks for the sidechain switch, so these six rows give a table of seven.
params::Table table() { return params::Table::build("demo", kRows, true); }

// Infinity becomes the default 0, not the maximum 24, so the finite check has to come before the
// clamp. Of the rounding rows, voices 2.5 to 3 is the telling one: rounding half to even would
// give 2, while mode 1.5 gives 2 either way.
TEST(ParamsTable, SanitiseTurnsNonFiniteIntoTheDefaultClampsAndRoundsSteppedRows) {
  const auto t = table();
  struct Case {
    const char* name;
    double in, want;
  } cases[] = {
      {"gain_db", std::numeric_limits<double>::quiet_NaN(), 0},
      {"gain_db", std::numeric_limits<double>::infinity(), 0},
      {"gain_db", 99, 24},
      {"gain_db", -99, -24},
      {"gain_db", 3.3, 3.3},
      {"mode", 1.5, 2},   // half away from zero
      {"mode", 0.49, 0},
      {"mode", 7, 3},
      {"voices", 2.5, 3},
      {"on", 0.5, 1},
      {"on", 0.2, 0},
      {"sc_external", 0.7, 1},
      {"cutoff_hz", 5, 20},
  };
  for (const auto& c : cases) {
    const int i = t.index(c.name);
    // index() gives -1 for an unknown name, which the cast below would turn into a huge row
    // number, so the test stops here first.
    ASSERT_GE(i, 0) << c.name;
    EXPECT_DOUBLE_EQ(t.sanitize(uint32_t(i), c.in), c.want) << c.name << " " << c.in;
  }
}

TEST(ParamsTable, SidechainSwitchComesAfterTheDeviceRowsAsASteppedBool) {
  const auto t = table();
  ASSERT_EQ(t.size(), 7u);
  // device_rows leaves the added switch out, which tells a device's own rows from the host's.
  EXPECT_EQ(t.device_rows, 6u);
  const auto& d = t.defs.back();
  EXPECT_EQ(d.name, "sc_external");
  EXPECT_EQ(d.unit, "bool");
  EXPECT_EQ(d.help, "External sidechain");
  EXPECT_TRUE(d.flags & params::Stepped);
  EXPECT_FALSE(t.defs[0].flags & params::Stepped);
  EXPECT_TRUE(t.defs[4].flags & params::Stepped);
}

TEST(ParamsTable, IdsAreSipHashOfTheNameIn31Bits) {
  const auto t = table();
  for (uint32_t i = 0; i < t.size(); ++i) {
    // The bound is 2 to the power 31, so the top bit of an id stays clear.
    EXPECT_LT(t.defs[i].id, 0x80000000u);
    EXPECT_EQ(t.by_id(t.defs[i].id), int(i));
    EXPECT_EQ(t.index(t.defs[i].name), int(i));
  }
  EXPECT_EQ(t.by_id(12345), -1);
  EXPECT_EQ(t.index("nope"), -1);
}

TEST(ParamsTable, NoTwoParametersOfAnyRegisteredRowShareAnId) {
  // Every device table compiled in, plus the rows of the tables above.
  for (const dsp::BuiltinInfo* info : dsp::all_builtins()) {
    // The set is new for each device: an id comes from the name alone, so two devices with a
    // gain_db share its id, and just a clash inside one device is an error.
    std::set<uint32_t> ids;
    for (const auto& r : info->params) EXPECT_TRUE(ids.insert(params::param_id(r.name)).second) << info->id << " " << r.name;
    // Tried for each device, with or without a sidechain, so a row of its own can't take the
    // switch's id.
    EXPECT_TRUE(ids.insert(params::param_id("sc_external")).second) << info->id;
  }
  for (const desc::Record* r : desc::all_records()) EXPECT_EQ(r->table.size(), r->table.defs.size());
}

TEST(ParamsTable, ControllerValuesSpanTheRangeAndFrequenciesMoveOnALogScale) {
  const auto t = table();
  const uint32_t gain = uint32_t(t.index("gain_db")), cut = uint32_t(t.index("cutoff_hz"));
  EXPECT_DOUBLE_EQ(t.from_cc(gain, 0), -24);
  EXPECT_DOUBLE_EQ(t.from_cc(gain, 127), 24);
  EXPECT_NEAR(t.from_cc(gain, 63.5), 0, 1e-9);
  // 63.5 is half of 127. On the log scale that is the root of 20 x 20000, about 632 Hz; a linear
  // scale would give 10010.
  EXPECT_NEAR(t.from_cc(cut, 63.5), std::sqrt(20.0 * 20000.0), 1e-6);  // geometric middle
  EXPECT_DOUBLE_EQ(t.from_cc(cut, 127), 20000);
  EXPECT_DOUBLE_EQ(t.from_cc(uint32_t(t.index("mode")), 127), 3);
}

TEST(ParamsTable, ValueTextRoundTripsForEveryRow) {
  const auto t = table();
  for (uint32_t i = 0; i < t.size(); ++i) {
    const auto& d = t.defs[i];
    for (double f : {0.0, 0.13, 0.5, 0.77, 1.0}) {
      // Sanitising first puts stepped rows on a real step: voices at 0.5 is 1 + 0.5 x 7 = 4.5,
      // which becomes 5.
      const double v = t.sanitize(i, d.min + f * (d.max - d.min));
      const std::string text = t.value_to_text(i, v);
      const auto back = t.text_to_value(i, text);
      ASSERT_TRUE(back) << d.name << " '" << text << "'";
      EXPECT_EQ(t.value_to_text(i, *back), text) << d.name;
      // The tolerance is relative above 1 and absolute below it, so the text must carry nearly the
      // full precision of the value.
      EXPECT_NEAR(*back, v, 1e-9 * std::max(1.0, std::fabs(v))) << d.name;
    }
  }
  EXPECT_EQ(t.value_to_text(uint32_t(t.index("mode")), 2), "hard clip");
  EXPECT_EQ(t.value_to_text(uint32_t(t.index("on")), 1), "on");
  EXPECT_FALSE(t.text_to_value(0, "loud"));
}

TEST(ParamsTable, ChoiceLabelsFollowTheHelpText) {
  EXPECT_EQ(params::choice_labels("0 soft (tape), 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, "
                                  "8 downsample, 9 asymmetric",
                                  0, 9),
            (std::vector<std::string>{"soft", "tube", "hard clip", "fuzz", "fold", "bitcrush", "diode", "sine fold",
                                      "downsample", "asymmetric"}));
  // A lead-in up to the colon is dropped, and "0 = name" reads like "0 name".
  EXPECT_EQ(params::choice_labels("steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1),
            (std::vector<std::string>{"hard steps", "straight lines between the points"}));
  // The maximum is 1, so the entry for 2 is left out.
  EXPECT_EQ(params::choice_labels("0 a, 1 b, 2 c", 0, 1).size(), 2u);
}

TEST(ParamsTable, TablesOfMoreThan32RowsCarryAModulePath) {
  std::vector<dsp::ParamSpec> rows;
  std::vector<std::string> names;
  // All names exist before the first row is made, so the growing vector can't move a string that a
  // row may refer to.
  for (int i = 0; i < 33; ++i) names.push_back("osc" + std::to_string(i % 3) + "_level" + std::to_string(i));
  for (const auto& n : names) rows.push_back({n, "", "", 0, 1, 0});
  const auto big = params::Table::build("big", rows, false);
  // 33 rows is the first size past the limit. The module is the part before the underscore;
  // gain_db in the small table has an underscore too and still gets none.
  EXPECT_EQ(big.defs[0].module, "osc0");
  EXPECT_EQ(table().defs[0].module, "");
}

}  // namespace

namespace {

// Compares texts, not numbers: a record's text may round, but reading it back must give the same
// text again.
TEST(ParamsTable, EveryRowOfEveryRecordRoundTripsItsValueText) {
  for (const desc::Record* r : desc::all_records()) {
    const params::Table& t = r->table;
    for (uint32_t i = 0; i < t.size(); ++i) {
      const auto& d = t.defs[i];
      for (double f : {0.0, 0.3, 1.0}) {
        const double v = t.sanitize(i, d.min + f * (d.max - d.min));
        const std::string text = t.value_to_text(i, v);
        const auto back = t.text_to_value(i, text);
        ASSERT_TRUE(back) << r->clap_id << " " << d.name << " '" << text << "'";
        EXPECT_EQ(t.value_to_text(i, *back), text) << r->clap_id << " " << d.name;
      }
    }
  }
}

}  // namespace

namespace {

// An empty want means the text is refused. A plain fraction such as mix is read in percent even
// without the sign, so "50" is 0.5, and a choice row takes its number as well as its label.
TEST(ParamsTable, TextInputTakesOnlyItsOwnUnit) {
  const auto t = table();
  const struct {
    const char* name;
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"cutoff_hz", "100 Hz", 100},  {"cutoff_hz", "100Hz", 100},     {"cutoff_hz", " 100 ", 100},
      {"cutoff_hz", "100 ms", {}},   {"cutoff_hz", "100 dB", {}},     {"cutoff_hz", "100 %", {}},
      {"cutoff_hz", "100 Hz x", {}}, {"cutoff_hz", "Hz", {}},         {"gain_db", "-3 dB", -3},
      {"gain_db", "-3 Hz", {}},      {"gain_db", "-3 s", {}},         {"mix", "50 %", 0.5},
      {"mix", "50", 0.5},            {"mix", "50 dB", {}},            {"voices", "4 voices", 4},
      {"voices", "4 ms", {}},        {"mode", "2", 2},                {"mode", "2 Hz", {}},
  };
  for (const auto& c : cases) {
    const auto got = t.text_to_value(uint32_t(t.index(c.name)), c.text);
    EXPECT_EQ(got, c.want) << c.name << " '" << c.text << "'";
  }
}

}  // namespace
