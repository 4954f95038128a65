// Typed values and the checked merge of the Zorvik rows.
#include "engine/dsp/zorvik/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/text.h"

namespace {

using namespace dsp::zorvik;

// The kind of the row decides how a text is read. Switch rows take on/off words in either letter
// case, number rows take a number and may carry a unit, and a choice row yields the position of
// the choice: "24dB" is the fourth of 6, 12, 18, 24, so 3. A suffix never scales ("3k" is 3), and
// an exponent without digits counts as suffix ("5e" is 5). Nothing is clamped or rounded here:
// 99999 and 7.6 come back as written.
TEST(ZorvikText, TypedValuesByKind) {
  struct Case {
    std::string_view name, text;
    double want;
  };
  const Case cases[] = {
      {"arp_latch", "Yes", 1}, {"arp_latch", "off", 0},     {"bass_comp", " TRUE ", 1},
      {"osc2_sync", "0", 0},   {"cutoff", "1200 Hz", 1200}, {"level_db", "-6dB", -6},
      {"cutoff", "3k", 3},     {"cutoff", " 99999 ", 99999}, {"tune", "+12.5 cents", 12.5},
      {"glide_ms", ".5", 0.5}, {"transpose", "7 st", 7},    {"seq_length", "7.6", 7.6},
      {"cutoff", "2e3", 2000}, {"slope", "24dB", 3},        {"cutoff", "5e", 5},
  };
  for (const Case& c : cases) {
    // Two layers come back: the outer one is empty for an unknown row name, the inner one holds
    // the number or an error text. The outer must be checked before the inner is touched.
    auto v = string_value(c.name, c.text);
    ASSERT_TRUE(v) << c.name;
    ASSERT_TRUE(v->ok()) << c.name << " '" << c.text << "': " << v->error();
    EXPECT_EQ(**v, c.want) << c.name << " '" << c.text << "'";
  }
  // Too large for a double: infinity, which the merge refuses.
  auto huge = string_value("cutoff", "1e999");
  ASSERT_TRUE(huge && huge->ok());
  EXPECT_EQ(**huge, std::numeric_limits<double>::infinity());
}

// A known row with an unreadable text gives an inner error, and the text names the row. For a
// choice row it also lists the choices that would have been accepted.
TEST(ZorvikText, RefusedTexts) {
  struct Case {
    std::string_view name, text, error;
  };
  const Case cases[] = {
      {"arp_latch", "maybe", "arp_latch is on/off"},
      {"arp_latch", "", "arp_latch is on/off"},
      {"tune", "x", "tune needs a number"},
      {"tune", "", "tune needs a number"},
      {"cutoff", "0x10", "cutoff needs a number"},  // no hexadecimal
      {"cutoff", "inf", "cutoff needs a number"},
      {"cutoff", "-infinity", "cutoff needs a number"},
      {"cutoff", "nan", "cutoff needs a number"},
      {"cutoff", "1,5", "cutoff needs a number"},  // no locale decimal comma
      {"cutoff", "1 2", "cutoff needs a number"},
      {"cutoff", "50%", "cutoff needs a number"},
      {"slope", "36dB", "'36dB' is not a choice for slope. Use one of: 6, 12, 18, 24"},
  };
  for (const Case& c : cases) {
    auto v = string_value(c.name, c.text);
    ASSERT_TRUE(v) << c.name;
    // The streamed value is evaluated only when the assertion fails, so a refused text is never
    // dereferenced as a number.
    ASSERT_FALSE(v->ok()) << c.name << " '" << c.text << "' read " << **v;
    EXPECT_EQ(v->error(), c.error);
  }
  // An unknown name is no error text but an empty outer result, so a caller can tell it from a bad
  // value.
  EXPECT_FALSE(string_value("cutof", "1200"));
  EXPECT_FALSE(string_value("", ""));
}

// Values outside the range of a row move to its nearest end, as cutoff -5 becomes 20. Stepped rows
// round to whole numbers with halves going away from zero: 2.5 gives 3 and -3.5 gives -4.
// Continuous rows such as tune keep their fraction.
TEST(ZorvikMerge, ValuesAreClampedAndRoundedByKind) {
  struct Case {
    std::string_view name;
    double in, stored;
  };
  const Case cases[] = {
      {"cutoff", 99999, 20000},  {"cutoff", -5, 20},       {"cutoff", 500.25, 500.25},
      {"seq_length", 7.6, 8},    {"arp_octaves", 2.4, 2},  {"arp_octaves", 2.5, 3},
      {"transpose", -3.5, -4},   {"osc2_sync", 0.7, 1},    {"slope", 1.49, 1},
      {"delay_feedback", 2, 0.95}, {"tune", -0.5, -0.5},
  };
  for (const Case& c : cases) {
    dsp::ParamMap dst = defaults();
    ASSERT_FALSE(merge(dst, {{std::string(c.name), c.in}})) << c.name;
    EXPECT_EQ(dst.at(std::string(c.name)), c.stored) << c.name << " " << c.in;
    // Merging a known row overwrites its entry and adds no key, so the count of defaults stays.
    EXPECT_EQ(dst.size(), 195u);
  }
  // A merge into an empty map writes just the given rows and does not fill in the defaults.
  dsp::ParamMap empty;
  ASSERT_FALSE(merge(empty, {{"cutoff", 500}, {"slope", 1}}));
  EXPECT_EQ(empty, (dsp::ParamMap{{"cutoff", 500}, {"slope", 1}}));
}

TEST(ZorvikMerge, FailuresNameTheEntryAndStopThere) {
  const std::string sections =
      "Zorvik has no parameter 'zzz'. Sections: osc1-3_*, osc2_sync, osc3_lfo, sub_*, noise_type, mix_*, "
      "feedback, cutoff, resonance, slope, drive, keytrack, env_amount, fenv_*, aenv_*, lfo1-2_*, mod1-6_*, "
      "glide_*, voicing, arp_*, seq_*, out_drive, delay_*, spring_*";
  struct Case {
    dsp::ParamMap src;
    std::string error;
    dsp::ParamMap stored;  // what the failed merge left written over the defaults
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A near name is answered with suggestions, and a name with none gets the section list.
  // 'filter_cutoff' is answered with the row that shares its beginning, not with the 'cutoff' it
  // contains. In the 'a_bad' case cutoff comes after the failing entry, so it keeps its default.
  const Case cases[] = {
      {{{"cutof", 500}}, "Zorvik has no parameter 'cutof'. Close: cutoff", {}},
      {{{"filter_cutoff", 500}}, "Zorvik has no parameter 'filter_cutoff'. Close: filter_velocity", {}},
      {{{"zzz", 1}}, sections, {}},
      {{{"cutoff", std::nan("")}}, "cutoff must be a finite number", {}},
      {{{"cutoff", inf}}, "cutoff must be a finite number", {}},
      {{{"a_bad", 1}, {"cutoff", 500}},
       "Zorvik has no parameter 'a_bad'. Close: age, aenv_attack_ms, aenv_decay_ms, aenv_sustain, "
       "aenv_release_ms, aenv_loop, aenv_velocity, arp_on, arp_mode, arp_octaves, arp_rate, arp_gate, "
       "arp_swing, arp_latch",
       {}},
      // The documented partial update: entries before the failing one stay written.
      {{{"cutoff", 500}, {"zz", 1}}, "Zorvik has no parameter 'zz'. Sections" + sections.substr(sections.find(':')),
       {{"cutoff", 500}}},
  };
  for (const Case& c : cases) {
    dsp::ParamMap dst = defaults();
    auto e = merge(dst, c.src);
    ASSERT_TRUE(e) << c.error;
    EXPECT_EQ(*e, c.error);
    // The expected map is the defaults overlaid with the entries written before the failure, so a
    // stray write to another row shows up too.
    dsp::ParamMap want = defaults();
    for (const auto& [k, v] : c.stored) want[k] = v;
    EXPECT_EQ(dst, want) << c.error;
  }
}

// The cap belongs to the message of the merge: `similar` itself returns more than sixteen names
// for the same text.
TEST(ZorvikMerge, SuggestionsAreCappedAtSixteen) {
  // "seq" is in 85 row names once '_' is gone.
  EXPECT_GT(similar("seq").size(), 16u);
  dsp::ParamMap dst;
  auto e = merge(dst, {{"seq", 1}});
  ASSERT_TRUE(e);
  // The 7 skips "Close: " itself, so the commas counted next are those between names: 15 commas
  // separate 16 names.
  const std::string close = e->substr(e->find("Close: ") + 7);
  EXPECT_EQ(std::count(close.begin(), close.end(), ','), 15) << *e;
  EXPECT_TRUE(dst.empty());
  // The second pass leaves the per-step rows out, and `seq_swing` with them.
  EXPECT_EQ(similar("seq_x"),
            (std::vector<std::string_view>{"seq_on", "seq_rate", "seq_length", "seq_gate", "seq_latch"}));
  // With '_' removed both texts are empty, and an empty text would be contained in every row name,
  // so it has to match none.
  EXPECT_TRUE(similar("").empty());
  EXPECT_TRUE(similar("_").empty());
}

}  // namespace
