// The modulation, macro, rack and step-value pieces of the Ondril patch description, and the
// word and slot lists of the patch edits.
#include "engine/dsp/ondril/patch_lines.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/ondril/patch_lists.h"
#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/json/writer.h"
#include "tests/support/ondril_slots.h"

namespace {

namespace od = dsp::ondril;
namespace patch = dsp::ondril::patch;
using nlohmann::json;
using test_support::ondril_slot;

// An unknown name throws from value(), so a mistyped row cannot pass for a real one.
uint32_t row(std::string_view name) { return od::index(name).value(); }

// Positions in the modulation source list. A via of 0 stands for no via.
const uint32_t kLfo1 = 5, kModwheel = 12;

TEST(OndrilPatchLines, ModulationLine) {
  const uint32_t cutoff = row("filter1_cutoff");
  // The fields are slot, source, destination, amount and via, with the slot counted from 0.
  const od::ModRow plain{0, kLfo1, cutoff, 0.25, 0};
  // Checked twice: against depth_text, so the line and the value text cannot drift apart, and
  // against a literal, so both cannot change together unnoticed.
  EXPECT_EQ(patch::mod_line(plain), "lfo1 -> filter1_cutoff " + patch::depth_text(cutoff, 0.25));
  EXPECT_EQ(patch::mod_line(plain), "lfo1 -> filter1_cutoff +2.49 oct");
  const od::ModRow via{0, kLfo1, cutoff, -0.25, kModwheel};
  EXPECT_EQ(patch::mod_line(via), "lfo1 -> filter1_cutoff -2.49 oct via modwheel");
  // Indices past the 23 sources (a record made by hand) read as none rather than past the list.
  const od::ModRow wild{0, 40, cutoff, 0.25, 23};
  EXPECT_EQ(patch::mod_line(wild), "none -> filter1_cutoff +2.49 oct via none");
  // 22 is the last valid source and 23 the first past the list, which pins the bound from both
  // sides.
  EXPECT_EQ(patch::source_name(22), "note_slide");
  EXPECT_EQ(patch::source_name(23), "none");
}

// The record carries numbers for display: the slot counts from 1, so index 2 is written as 3, and
// the amount is rounded like the value texts.
TEST(OndrilPatchLines, ModulationRecord) {
  const uint32_t cutoff = row("filter1_cutoff");
  struct Case {
    double amount;
    uint32_t via;
    const char* written;
  };
  // 12.345 is rounded to 12.3 but not clamped to the -1 to 1 range. NaN and infinity turn into
  // null, since JSON has no number for them. The via key is written only when there is a via.
  const Case cases[] = {
      {0.12345, 0, R"({"amount":0.123,"from":"lfo1","slot":3,"to":"filter1_cutoff"})"},
      {12.345, 0, R"({"amount":12.3,"from":"lfo1","slot":3,"to":"filter1_cutoff"})"},
      {-0.5, kModwheel, R"({"amount":-0.5,"from":"lfo1","slot":3,"to":"filter1_cutoff","via":"modwheel"})"},
      {std::numeric_limits<double>::quiet_NaN(), 0, R"({"amount":null,"from":"lfo1","slot":3,"to":"filter1_cutoff"})"},
      {std::numeric_limits<double>::infinity(), 0, R"({"amount":null,"from":"lfo1","slot":3,"to":"filter1_cutoff"})"},
  };
  // The leading :: is needed because plain json names the nlohmann type here, not the writer's
  // namespace.
  for (const Case& c : cases) EXPECT_EQ(::json::write(patch::mod_record({2, kLfo1, cutoff, c.amount, c.via})), c.written);
  const json tiny = patch::mod_record({2, kLfo1, cutoff, 0.0004, 0});
  // An amount that rounds to 0 is still written as a number.
  EXPECT_EQ(tiny.at("amount"), 0);
  EXPECT_FALSE(tiny.contains("via"));
}

TEST(OndrilPatchLines, MacroLines) {
  // macro2 rounds to 0 and no slot has it as source, only as a via, yet it gets a line, with an
  // empty label. macro3 has neither a value nor a slot and gets none.
  dsp::ParamMap map = {{"macro1", 0.5}, {"macro2", 0.0004}};
  ondril_slot(map, 1, "macro1", "filter1_cutoff", 0.5);
  ondril_slot(map, 2, "macro1", "filter2_cutoff", 0.5);
  ondril_slot(map, 3, "macro1", "osc1_pos", 0.5);
  ondril_slot(map, 4, "lfo1", "pitch", 0.5, "macro2");
  EXPECT_EQ(patch::macro_lines(map, od::mod_rows(map)),
            (std::vector<std::string>{"macro1 = 0.5 (cutoff + wave)", "macro2 = 0 ()"}));
  map["macro2"] = 150.4;
  // macro4 has a slot but no value in the map, and it is listed at 0.
  ondril_slot(map, 5, "macro4", "fx_delay_mix", 0.5);
  EXPECT_EQ(patch::macro_lines(map, od::mod_rows(map)),
            (std::vector<std::string>{"macro1 = 0.5 (cutoff + wave)", "macro2 = 150 ()", "macro4 = 0 (delay)"}));
  EXPECT_TRUE(patch::macro_lines({}, od::mod_rows({})).empty());
}

// One line is written for each unit that is on, sorted by position, with ties going to the lower
// rack index.
TEST(OndrilPatchLines, RackLines) {
  EXPECT_TRUE(patch::fx_lines({}).empty());
  // Both at position 1: rack index decides; then position order, not table order.
  EXPECT_EQ(patch::fx_lines({{"fx_reverb_on", 1}, {"fx_dist_on", 1}, {"fx_reverb_pos", 1}}),
            (std::vector<std::string>{"dist soft 12 dB mix 1", "reverb size 0.6 mix 0.2"}));
  EXPECT_EQ(patch::fx_lines({{"fx_pump_on", 1}, {"fx_filter_on", 1}, {"fx_pump_pos", 1}}),
            (std::vector<std::string>{"pump 1/4 sidechain depth 0.8", "filter lp 2 kHz res 0.2"}));
  struct Case {
    dsp::ParamMap map;
    const char* line;
  };
  // Parameters missing from the map print at their defaults. Some settings change the wording: a
  // delay sync of 7 puts 1/4 in place of 350 ms, and comp mode 1 turns the threshold and ratio
  // into an amount and a mix.
  const Case cases[] = {
      {{{"fx_delay_on", 1}}, "delay 350 ms fb 0.35 mix 0.25"},
      {{{"fx_delay_on", 1}, {"fx_delay_sync", 7}}, "delay 1/4 fb 0.35 mix 0.25"},
      {{{"fx_delay_on", 1}, {"fx_delay_ping_pong", 1}}, "delay 350 ms fb 0.35 ping-pong mix 0.25"},
      {{{"fx_comp_on", 1}, {"fx_comp_mode", 1}}, "multiband comp amount 0.5 mix 1"},
      {{{"fx_comp_on", 1}}, "comp -18 dB 3:1"},
      {{{"fx_eq_on", 1}, {"fx_eq_low_db", 3}}, "eq low 3 dB @ 120 Hz, mid 0 dB @ 1 kHz, high 0 dB @ 7 kHz"},
      {{{"fx_tape_on", 1}, {"fx_tape_stop", 0.25}}, "tape stop 0.25"},
      {{{"fx_wah_on", 1}, {"fx_wah_type", 1}}, "wah lp 350 Hz mix 1"},
      {{{"fx_gate_on", 1}, {"fx_gate_pattern", 4}}, "gate 1/16 tresillo depth 1"},
      {{{"fx_resonator_on", 1}, {"fx_resonator_tune", -7}}, "resonator fifths -7 st mix 0.4"},
      {{{"fx_dimension_on", 1}}, "dimension 0.6 mix 0.6"},
      {{{"fx_shimmer_on", 1}, {"fx_shimmer_decay_s", 12.5}}, "shimmer decay 12.5 amount 0.4 mix 0.3"},
  };
  // Comparing with a one-element list also shows that units which are off add no line.
  for (const Case& c : cases) EXPECT_EQ(patch::fx_lines(c.map), std::vector<std::string>{c.line}) << c.line;
}

TEST(OndrilPatchLines, StepValues) {
  // The second argument of step_values counts LFOs from 0, so 1 reads lfo2. Step 4 is unset and
  // reads 0; step 5 is set but lies past the count of 4 and stays out until the count grows.
  dsp::ParamMap map = {{"lfo2_steps", 4}, {"lfo2_s1", 1}, {"lfo2_s2", -0.5}, {"lfo2_s3", 0.12345}, {"lfo2_s5", 1}};
  EXPECT_EQ(patch::step_values(map, 1), "1 -0.5 0.123 0");
  EXPECT_EQ(patch::step_values({}, 0), "0 0 0 0 0 0 0 0");  // eight steps by default
  map["lfo2_steps"] = 99;                                    // a hand-edited count reads the LFO's 16 steps only
  EXPECT_EQ(patch::step_values(map, 1), "1 -0.5 0.123 0 1 0 0 0 0 0 0 0 0 0 0 0");
  // A negative count gives no steps; it must not wrap to a huge one.
  map["lfo2_steps"] = -3;
  EXPECT_EQ(patch::step_values(map, 1), "");
}

TEST(OndrilPatchLists, WordsAndSlots) {
  EXPECT_EQ(patch::pick_words("a pad for me"), (std::vector<std::string>{"a", "pad", "for", "me"}));
  // Words split at white space only. Other punctuation is dropped inside a word and capitals are
  // lowered, so Dark-Pad is the single word darkpad.
  EXPECT_EQ(patch::pick_words("  Dark-Pad\t2\n"), (std::vector<std::string>{"darkpad", "2"}));
  EXPECT_TRUE(patch::pick_words(" \t ").empty());
  std::string many;
  for (int i = 0; i < 100; ++i) many += "w" + std::to_string(i) + " ";
  const auto capped = patch::pick_words(many);
  ASSERT_EQ(capped.size(), dsp::ondril::presets::kMaxQueryWords);
  // Numbering starts at w0, so w31 is the 32nd word: the cap keeps the first words and drops the
  // rest.
  EXPECT_EQ(capped.back(), "w31");
  // Bytes past ASCII are dropped, never read as letters.
  EXPECT_EQ(patch::pick_words("caf\xC3\xA9 \xFF\xFE"), (std::vector<std::string>{"caf", ""}));

  dsp::ParamMap map;
  // Slots are filled out of order and numbered from 1. The result is ascending and counts from 0,
  // so 1, 3 and 32 become 0, 2 and 31. The negative amount in slot 32 still counts as in use.
  ondril_slot(map, 3, "lfo1", "pitch", 0.5);
  ondril_slot(map, 1, "env2", "fine", 0.5);
  ondril_slot(map, 7, "env2", "fine", 0.0);  // amount 0: not in use
  ondril_slot(map, 32, "macro1", "osc1_pos", -1);
  EXPECT_EQ(patch::slots_in_use(map), (std::vector<uint32_t>{0, 2, 31}));
  EXPECT_TRUE(patch::slots_in_use({}).empty());
}

}  // namespace
