// The Zorvik parameter table: its layout, the name index, kinds, defaults and the changed list.
#include "engine/dsp/zorvik/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "engine/dsp/zorvik/beats.h"
#include "engine/dsp/zorvik/choices.h"

namespace {

using namespace dsp::zorvik;

// Other code may address rows by number, so inserting or moving a row shifts everything after it.
// The cases pin single rows, and the two loops below pin the repeating blocks.
TEST(ZorvikTable, RowsSitWhereTheOtherPartsLookForThem) {
  struct Case {
    size_t row;
    std::string_view name, unit;
    double min, max, def;
  };
  const Case cases[] = {
      {0, "level_db", "dB", -36, 12, -6},         {12, "osc1_wave", "enum", 0, 6, 2},
      {22, "osc3_wave", "enum", 0, 5, 0},         {39, "cutoff", "Hz", 20, 20000, 1200},
      {41, "slope", "enum", 0, 3, 3},             {66, "lfo2_retrig", "bool", 0, 1, 0},
      {67, "mod1_src", "enum", 0, 10, 1},         {68, "mod1_dst", "enum", 0, 8, 1},
      {69, "mod1_amount", "", -1, 1, 0.02},       {70, "mod1_wheel", "bool", 0, 1, 1},
      {71, "mod2_src", "enum", 0, 10, 0},         {90, "mod6_wheel", "bool", 0, 1, 0},
      {93, "arp_octaves", "oct", 1, 4, 1},        {100, "seq_length", "steps", 1, 16, 16},
      {104, "seq_s1_note", "st", -24, 24, 0},     {105, "seq_s1_on", "bool", 0, 1, 1},
      {183, "seq_s16_glide", "bool", 0, 1, 0},    {184, "out_drive", "", 0, 1, 0},
      {186, "delay_sync", "enum", 0, 13, 9},      {194, "spring_tone", "", 0, 1, 0.5},
  };
  // The size is asserted before any row is read, because the cases and both loops index the table
  // directly; 194 is the last valid row.
  ASSERT_EQ(PARAMS.size(), 195u);
  for (const Case& c : cases) {
    const dsp::ParamSpec& r = PARAMS[c.row];
    EXPECT_EQ(r.name, c.name) << c.row;
    EXPECT_EQ(r.unit, c.unit) << c.name;
    EXPECT_EQ(r.min, c.min) << c.name;
    EXPECT_EQ(r.max, c.max) << c.name;
    EXPECT_EQ(r.def, c.def) << c.name;
  }
  // The modulation and step blocks follow their formulas.
  for (int n = 1; n <= 6; ++n)
    for (int k = 0; k < 4; ++k) {
      static constexpr const char* kPart[] = {"src", "dst", "amount", "wheel"};
      // Four rows per route starting at 67: the wheel row of route 6 is 67 + 4 * 5 + 3 = 90, as in
      // the case list.
      EXPECT_EQ(PARAMS[67 + 4 * (n - 1) + k].name, "mod" + std::to_string(n) + "_" + kPart[k]);
    }
  for (int n = 1; n <= 16; ++n)
    for (int k = 0; k < 5; ++k) {
      static constexpr const char* kPart[] = {"note", "on", "tie", "accent", "glide"};
      // Five rows per step starting at 104: the glide row of step 16 is 104 + 5 * 15 + 4 = 183,
      // just before out_drive at 184.
      EXPECT_EQ(PARAMS[104 + 5 * (n - 1) + k].name, "seq_s" + std::to_string(n) + "_" + kPart[k]);
    }
}

TEST(ZorvikTable, EveryRowIsUniqueHelpedAndIndexed) {
  std::set<std::string_view> names;
  for (size_t i = 0; i < PARAMS.size(); ++i) {
    const dsp::ParamSpec& r = PARAMS[i];
    // The set's insert reports false for a name it already holds, so a duplicate fails here.
    // Unique names are what make the round trip through index() below possible.
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_FALSE(r.help.empty()) << r.name;
    EXPECT_EQ(r.help.find('\n'), std::string_view::npos) << r.name;
    EXPECT_LE(r.min, r.def) << r.name;
    EXPECT_LE(r.def, r.max) << r.name;
    EXPECT_EQ(index(r.name), i);
    // The kind follows the unit alone.
    const std::string_view u = r.unit;
    // Units outside this list fall through to kContinuous, so a mistyped "enum" or "bool" would
    // become a continuous row; the unit check further down catches that.
    const Kind want = u == "bool"                                  ? kSwitch
                      : u == "enum"                                ? kChoice
                      : u == "st" || u == "oct" || u == "steps"    ? kWhole
                                                                   : kContinuous;
    EXPECT_EQ(kind(i), want) << r.name;
    if (want == kContinuous) {
      EXPECT_TRUE(u == "dB" || u == "ms" || u == "Hz" || u == "cents" || u.empty()) << r.name << " " << u;
    }
    // The host's view of the row agrees: choice rows are labelled with the value names, whole
    // numbers step.
    if (want == kChoice) {
      // Names are looked up by position, so their count must equal the row's span: slope runs from
      // 0 to 3 and needs 3 - 0 + 1 = 4 names. The label count is asserted before the loop that
      // indexes both lists.
      auto names = enum_names(i);
      ASSERT_TRUE(names) << r.name;
      EXPECT_EQ(names->size(), size_t(r.max - r.min + 1)) << r.name;
      ASSERT_EQ(r.labels.size(), names->size()) << r.name;
      for (size_t k = 0; k < names->size(); ++k) EXPECT_EQ(r.labels[k], (*names)[k]) << r.name;
    } else {
      EXPECT_FALSE(enum_names(i)) << r.name;
    }
    if (want == kWhole) {
      EXPECT_EQ(r.kind, dsp::RowKind::Stepped) << r.name;
    }
  }
  // Lookup is exact: no case folding and no trimming. A miss gives an empty optional, which
  // callers must test before dereferencing.
  EXPECT_FALSE(index("Cutoff"));
  EXPECT_FALSE(index(""));
  EXPECT_FALSE(index("cutoff "));
}

TEST(ZorvikTable, ARowPastTheTableStopsTheProcess) {
  // Row 195 is the first one past the end. EXPECT_DEATH runs the call in a child process and
  // matches the text against its error output, so the message has to name the offending row.
  EXPECT_DEATH(kind(195), "row 195");
  EXPECT_DEATH(enum_names(1000), "row 1000");
}

TEST(ZorvikTable, DefaultsAndTheChangedList) {
  const dsp::ParamMap d = defaults();
  ASSERT_EQ(d.size(), 195u);
  EXPECT_EQ(d.at("cutoff"), 1200);
  EXPECT_EQ(d.at("delay_sync"), 9);
  // A full default map has nothing to report, so the list holds differences and not stored rows.
  EXPECT_TRUE(sparse(d).empty());

  dsp::ParamMap m = d;
  // The change of 1e-10 is still representable beside 1200, so it is the comparison that drops it.
  // The tune value of 1e-8 is reported, which puts the tolerance below that. The unknown name is
  // left out without an error.
  m["cutoff"] = 1200 + 1e-10;  // within the tolerance
  m["resonance"] = 0.5;
  m["tune"] = 1e-8;
  m["not_a_row"] = 3;
  EXPECT_EQ(sparse(m), (dsp::ParamMap{{"resonance", 0.5}, {"tune", 1e-8}}));
  EXPECT_TRUE(sparse({}).empty());  // absent rows are not changes

  // Row 39 is cutoff. A map that lacks the row reads as the table default, which lets callers pass
  // partial maps.
  EXPECT_EQ(value({}, 39), 1200);
  EXPECT_EQ(value({{"cutoff", 500}}, 39), 500);
}

// Letters are lowered, while spaces, underscores and other punctuation vanish, so "Two_Thirds" and
// "twothirds" give the same key. Dash and slash must stay because value names such as "1/8" depend
// on them.
TEST(ZorvikTable, KeysKeepLettersDigitsDashAndSlash) {
  EXPECT_EQ(key("  Two_Thirds "), "twothirds");
  EXPECT_EQ(key("4-Pole!"), "4-pole");
  EXPECT_EQ(key("1/8 T"), "1/8t");
  EXPECT_EQ(key("S&H"), "sh");
  EXPECT_EQ(key("Ünï"), "n");  // bytes beyond ASCII go
}

TEST(ZorvikTable, TempoLockedLengths) {
  // The position of a value name is used directly as the index into the beats table, so the name
  // list and the table must have equal length and the same order.
  EXPECT_EQ(SYNC_BEATS.size(), enum_names(*index("delay_sync"))->size());
  EXPECT_EQ(STEP_BEATS.size(), enum_names(*index("arp_rate"))->size());
  // Lengths count quarter notes: "4/1" is four whole notes, 16 beats, and a dotted quarter is 1.5.
  // A triplet eighth is a third of a beat, which is not exact in binary, so it is multiplied by 3
  // and compared with a small tolerance.
  EXPECT_EQ(SYNC_BEATS[*enum_value(*index("delay_sync"), "4/1")], 16.0);
  EXPECT_EQ(SYNC_BEATS[*enum_value(*index("delay_sync"), "1/4d")], 1.5);
  EXPECT_DOUBLE_EQ(SYNC_BEATS[*enum_value(*index("lfo1_sync"), "1/8t")] * 3, 1.0);
  EXPECT_EQ(SYNC_BEATS[*enum_value(*index("lfo1_sync"), "1/32")], 0.125);
  EXPECT_EQ(STEP_BEATS[*enum_value(*index("seq_rate"), "1/16")], 0.25);
  EXPECT_EQ(STEP_BEATS[*enum_value(*index("arp_rate"), "1/8d")], 0.75);
  EXPECT_DOUBLE_EQ(STEP_BEATS[*enum_value(*index("arp_rate"), "1/16t")] * 6, 1.0);
}

TEST(ZorvikTable, EightThreadsBuildingTheIndexAgree) {
  // Each test runs in its own process, so this is the index's first use.
  std::vector<std::vector<std::optional<size_t>>> seen(8);
  // Each thread appends only to its own inner vector and the outer one is never resized, so the
  // results need no lock. The one thing the threads share is the lookup under test.
  std::vector<std::thread> threads;
  for (auto& s : seen)
    threads.emplace_back([&s] {
      for (const auto& r : PARAMS) s.push_back(index(r.name));
      s.push_back(index("zzz"));
    });
  // All threads are joined before any result is read. Comparing the lists would be a data race
  // otherwise, and destroying a thread that is still joinable ends the process.
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, seen[0]);
  // Agreement alone would also hold if every thread were equally wrong, so one known hit (cutoff
  // at 39) and the final miss are checked against fixed answers.
  EXPECT_EQ(seen[0][39], 39u);
  EXPECT_FALSE(seen[0].back());
}

}  // namespace
