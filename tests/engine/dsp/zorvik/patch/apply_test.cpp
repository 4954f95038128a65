// The Zorvik device state text and the patch edit: preset loading by name and category,
// reset, filling, typed parameter values, routes and patterns, with the refusals of each step.
#include "engine/dsp/zorvik/patch/apply.h"

#include <gtest/gtest.h>

#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/patch/rows.h"
#include "engine/dsp/zorvik/patch/state.h"

namespace {

using namespace dsp::zorvik;
using nlohmann::json;
using patch::State;

// Parsing has no error result: malformed text, a wrong type, trailing characters or a repeated
// "preset" key all read as no preset. Encoding a state without a preset gives no text at all, not
// an empty object.
TEST(ZorvikState, TextForms) {
  EXPECT_EQ((State{"Rubber Funk"}.encode()), R"({"preset":"Rubber Funk"})");
  EXPECT_EQ(State{}.encode(), std::nullopt);
  for (const char* t : {R"({"preset":null})", "{}", R"({"preset":3})", "[1,2]", R"(["A"])", R"({"preset":"A"} x)",
                        R"({"preset":"A","preset":"B"})", "", "nope", R"({"preset":"A")"})
    EXPECT_EQ(State::parse(t).preset, std::nullopt) << t;
  EXPECT_EQ(State::parse(std::nullopt).preset, std::nullopt);
  // Unknown keys beside "preset" are skipped, including nested values, and whitespace around the
  // object is allowed.
  EXPECT_EQ(State::parse(R"({"preset":"A","other":1})").preset, "A");
  EXPECT_EQ(State::parse(" \n{\"other\":[1,{}],\"preset\":\"A\"}\t").preset, "A");
  // Quotes and a non-ASCII letter have to survive escaping and parsing unchanged.
  const State s{"Clav \"Bite\" \u00e9"};
  EXPECT_EQ(State::parse(*s.encode()), s);
}

// For rows such as slope and the octaves a number means the printed value, not its position: slope
// 24 is the fourth name and gives 3, and osc3_octave 2 (foot) gives 4. Fractions are cut toward
// zero first, so 16.9 counts as 16 and gives 1, while -1.7 counts as -1 and gives 0.
TEST(ZorvikPatchValue, ParamsEntries) {
  const std::pair<json, double> good[] = {
      {json{"slope", 24}, 3},        {json{"osc2_octave", 16.9}, 1}, {json{"sub_octave", -2}, 1},
      {json{"sub_octave", -1.7}, 0}, {json{"osc3_octave", 2}, 4},   {json{"cutoff", 24}, 24},
      {json{"arp_on", true}, 1},     {json{"arp_on", false}, 0},    {json{"cutoff", "800 Hz"}, 800},
      {json{"slope", "12dB"}, 1},    {json{"zzz", 5}, 5},  // a number for an unknown name passes through
  };
  for (const auto& [pair, want] : good) {
    const auto v = patch::json_value(pair[0].get<std::string>(), pair[1]);
    // Asserted because the next line dereferences the result; the refusal text is printed when the
    // conversion fails.
    ASSERT_TRUE(v) << pair.dump() << ": " << v.error();
    EXPECT_EQ(*v, want) << pair.dump();
  }
  // Cutting toward zero also explains two refusals: slope 0.5 and sub_octave -0.4 both become 0,
  // which neither row offers. A text for an unknown name is refused here, whereas a plain number
  // passes through and is only refused by apply.
  const std::pair<json, std::string> bad[] = {
      {json{"osc1_octave", 7}, "osc1_octave is one of: 32, 16, 8, 4, 2"},
      {json{"slope", 0.5}, "slope is one of: 6, 12, 18, 24"},
      {json{"sub_octave", -0.4}, "sub_octave is one of: -1, -2"},
      {json{"cutof", "800"}, "Zorvik has no parameter 'cutof'"},
      {json{"cutoff", nullptr}, "'cutoff' needs a number or a name"},
      {json{"cutoff", json::array({1})}, "'cutoff' needs a number or a name"},
      {json{"cutoff", json::object()}, "'cutoff' needs a number or a name"},
  };
  for (const auto& [pair, want] : bad) {
    const auto v = patch::json_value(pair[0].get<std::string>(), pair[1]);
    ASSERT_FALSE(v) << pair.dump();
    EXPECT_EQ(v.error(), want) << pair.dump();
  }
}

// Folds the three outcomes of apply into one text for comparison: a refusal, success with a null
// pointer when no preset was loaded, and the name of the loaded preset. The error has to be tested
// before the result is dereferenced.
std::string loaded_name(const util::Result<const presets::Preset*>& r) {
  if (!r) return "error: " + r.error();
  return *r ? std::string((*r)->name) : "none";
}

TEST(ZorvikApply, LoadingPresets) {
  struct Case {
    json edits;
    std::string want;
  };
  // A category alone is enough to load a preset, and an empty preset text beside it counts as no
  // text. Old names are accepted, so "clavinet bite" finds Clav Bite. The category is checked
  // before the preset: with both unknown, the last case reports the category.
  const Case cases[] = {
      {json{{"category", "Bass"}}, "Rubber Funk"},
      {json{{"category", "bass"}, {"preset", "acid"}}, "Acid Wire"},
      {json{{"category", "BASS"}, {"preset", "SQUELCH"}}, "Acid Wire"},  // a tag inside the text
      {json{{"category", "pad"}, {"preset", ""}}, "Duo Haze"},
      {json{{"preset", "Acid Wire"}}, "Acid Wire"},
      {json{{"init", true}, {"preset", "Acid Wire"}}, "Acid Wire"},
      {json{{"preset", "clavinet bite"}, {"from", "panel"}}, "Clav Bite"},
      {json{{"preset", 3}, {"category", 4}}, "none"},  // wrong types count as absent
      {json{{"category", "drums"}},
       "error: no category 'drums'. Categories: bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, modern"},
      {json{{"category", "pad"}, {"preset", "ZZZ"}}, "error: no pad preset like 'ZZZ'"},
      {json{{"preset", "zzz"}}, "error: no Zorvik preset 'zzz' (zorvik_presets lists them)"},
      {json{{"category", "drums"}, {"preset", "zzz"}}, "error: no category 'drums'. Categories: bass, lead, brass, "
                                                       "keys, pad, sequence, arp, sync, fx, perc, modern"},
  };
  for (const Case& c : cases) {
    // Starting from a lone odd cutoff shows that loading replaces the map: afterwards it must
    // equal the preset's own values, with no 123 left over.
    dsp::ParamMap m = {{"cutoff", 123}};
    const auto r = patch::apply(m, c.edits);
    EXPECT_EQ(loaded_name(r), c.want) << c.edits.dump();
    if (r && *r) EXPECT_EQ(m, (*r)->params) << c.edits.dump();
  }
}

TEST(ZorvikApply, ResetFillAndEdits) {
  dsp::ParamMap edited = defaults();
  edited["cutoff"] = 300;
  dsp::ParamMap m = edited;
  // A reset succeeds without naming a preset, so the returned pointer is null although the map
  // changed.
  ASSERT_EQ(loaded_name(patch::apply(m, json{{"init", true}})), "none");
  EXPECT_EQ(m, defaults());

  // Only the boolean true resets; the text "yes" does not. Edits that are not an object ask for
  // nothing, yet the missing rows are filled in all of these cases.
  for (const json& e : {json{{"init", false}}, json::object(), json(3), json("Acid Wire"), json{{"init", "yes"}}}) {
    dsp::ParamMap partial = {{"cutoff", 300}, {"zzz", 1}};
    ASSERT_EQ(loaded_name(patch::apply(partial, e)), "none") << e.dump();
    // Cutoff is already one of the table's rows, so the extra one is the unknown "zzz".
    EXPECT_EQ(partial.size(), kRowCount + 1) << e.dump();  // rows filled, the stray entry kept
    EXPECT_EQ(partial.at("cutoff"), 300) << e.dump();
    EXPECT_EQ(partial.at("resonance"), 0.15) << e.dump();
  }

  m = defaults();
  // Values are converted on the way in: the text "12dB" is stored as position 1, and so is the 16
  // foot octave, while cutoff keeps its plain number.
  ASSERT_TRUE(patch::apply(m, json{{"params", {{"cutoff", 600}, {"slope", "12dB"}, {"osc3_octave", 16}}}}));
  EXPECT_EQ(m.at("cutoff"), 600);
  EXPECT_EQ(m.at("slope"), 1);
  EXPECT_EQ(m.at("osc3_octave"), 1);

  // The preset first, then the edits on its values.
  m = defaults();
  const auto r = patch::apply(m, json{{"preset", "Acid Wire"}, {"params", {{"cutoff", 600}}},
                                      {"mods", json::array({json{{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 0.3}}})},
                                      {"pattern", "0 7 r 12!"}});
  ASSERT_EQ(loaded_name(r), "Acid Wire");
  EXPECT_EQ(m.at("cutoff"), 600);
  // Resonance was not edited, so it must still hold the preset's value; together with cutoff at
  // 600 this proves the order of the two steps.
  EXPECT_EQ(m.at("resonance"), (*r)->params.at("resonance"));
  EXPECT_EQ(m.at("mod2_src"), 2);
  // The pattern's four tokens set the sequence length, and reading the rows back gives the same
  // text, with the rest "r" and the accent "!" intact.
  EXPECT_EQ(m.at("seq_length"), 4);
  EXPECT_EQ(patch::pattern_text(m), "0 7 r 12!");
}

TEST(ZorvikApply, FailuresStopAtTheirStep) {
  dsp::ParamMap m = defaults();
  auto r = patch::apply(m, json{{"params", {{"zzz", 1}}}});
  ASSERT_FALSE(r);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test that
  // lets the message go on after the name.
  EXPECT_EQ(r.error().rfind("Zorvik has no parameter 'zzz'", 0), 0u) << r.error();

  // A bad value fails before anything is merged: the good entry beside it is not written.
  m = defaults();
  r = patch::apply(m, json{{"params", {{"cutoff", json::array({1})}, {"resonance", 0.9}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "'cutoff' needs a number or a name");
  EXPECT_EQ(m, defaults());

  m = defaults();
  // The pattern stands first in the edits but runs after the params, so the order of keys does not
  // matter. When it fails, cutoff has already been written and the old pattern is untouched.
  r = patch::apply(m, json{{"pattern", ""}, {"params", {{"cutoff", 700}}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the pattern is empty");
  EXPECT_EQ(m.at("cutoff"), 700);  // earlier steps stay
  EXPECT_EQ(patch::pattern_text(m), patch::pattern_text(defaults()));

  m = defaults();
  r = patch::apply(m, json{{"mods", json::array({json{{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 0.3}},
                                                 json{{"to", "pitch"}, {"amount", 1}}})}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "each mod needs 'from'");
  // Routes are written one at a time, so the good one before the bad entry stays. It lands in slot
  // 2 because slot 1 already carries the default route from lfo1 to pitch.
  EXPECT_EQ(m.at("mod2_src"), 2);
}

}  // namespace
