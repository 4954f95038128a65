// Patch edits as the panel and the synth_patch command send them: preset and category choice,
// init, typed parameters, modulation slots and the rack order, with the exact error texts and
// the map after every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_edit.h"
#include "engine/dsp/ondril/presets.h"

namespace {

namespace od = dsp::ondril;
namespace patch = dsp::ondril::patch;
namespace presets = dsp::ondril::presets;
using Json = nlohmann::json;

// Both layers are unwrapped, the lookup result and then the pointer it holds, so callers get the
// table's own entry and not a copy.
const presets::Preset& preset(std::string_view name) {
  const auto r = presets::find(name);
  EXPECT_TRUE(r) << r.error();
  return **r;
}

// Builds the list that ends the unknown-category error. It comes from CATEGORIES itself, so the
// expected text follows the table when a category is added or moved.
std::string categories() {
  std::string out;
  for (std::string_view c : presets::CATEGORIES) out += (out.empty() ? "" : ", ") + std::string(c);
  return out;
}

// Same join for the rack units, in FX_UNITS order, as the unknown-unit error prints them.
std::string units() {
  std::string out;
  for (std::string_view u : od::FX_UNITS) out += (out.empty() ? "" : ", ") + std::string(u);
  return out;
}

// Takes the short unit name, so "delay" reads the row fx_delay_pos. An unknown unit throws from
// value() instead of reading some other row.
double pos(const dsp::ParamMap& m, std::string_view unit) {
  return od::value(m, od::index("fx_" + std::string(unit) + "_pos").value());
}

// pick_preset has three outcomes, and the table tells them apart: an error text, success with a
// preset, and success with a null pointer, meaning nothing was asked for that could be loaded.
TEST(OndrilPatchEdit, PresetAndCategoryChoice) {
  struct Case {
    Json args;
    const char* loads;  // null: no preset
    const char* error;  // null: success
  };
  // The cases keep only a pointer to this text, so the string has to stay alive until the loop is
  // done.
  const std::string ambient = "unknown category 'ambient'. Categories: " + categories();
  // Matching ignores case. A preset or category that is not a string, or arguments that are an
  // array, count as not given and end in a null preset without an error. When both are given the
  // category limits the search: "Ladder Bass" under LEAD is refused, and the error shows the
  // category in lower case but the query as typed.
  const Case cases[] = {
      {{{"category", "pad"}}, "Warm Pad", nullptr},
      {{{"category", "PAD"}}, "Warm Pad", nullptr},
      {{{"category", "ambient"}}, nullptr, ambient.c_str()},
      {{{"category", 3}}, nullptr, nullptr},
      {{{"preset", "808 punchy"}}, "808 Punchy", nullptr},
      {{{"preset", "saw lead"}, {"category", "Lead"}}, "Classic Saw Lead", nullptr},
      // "Reese" is a bass preset; its word then finds the best-ranked dnb preset.
      {{{"preset", "Reese"}, {"category", "dnb"}}, "Classic Reese", nullptr},
      {{{"preset", "Ladder Bass"}, {"category", "LEAD"}}, nullptr,
       "no 'lead' preset matches 'Ladder Bass' (synth_presets category=lead lists them)"},
      {{{"preset", "qq"}}, nullptr, "no preset named 'qq'. synth_presets lists them by category"},
      {{{"preset", 7}}, nullptr, nullptr},
      {Json::array({"category", "pad"}), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const auto r = patch::pick_preset(c.args);
    // A refused case ends here, because the checks further down dereference a result that only a
    // success has.
    if (c.error) {
      ASSERT_FALSE(r) << c.args.dump();
      EXPECT_EQ(r.error(), c.error) << c.args.dump();
      continue;
    }
    ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
    if (!c.loads) {
      EXPECT_EQ(*r, nullptr) << c.args.dump();
    } else {
      ASSERT_NE(*r, nullptr) << c.args.dump();
      EXPECT_EQ((*r)->name, c.loads) << c.args.dump();
    }
  }
}

// A load or an init starts from a fresh map, and typed parameters are merged after that. Comparing
// whole maps, not single names, shows that voices and osc2_on from the old map are gone.
TEST(OndrilPatchEdit, LoadingAPresetOrInitReplacesTheMap) {
  dsp::ParamMap map = {{"voices", 3.0}, {"osc2_on", 1.0}};
  auto r = patch::apply(map, {{"category", "pad"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)->name, "Warm Pad");
  EXPECT_EQ(map, preset("Warm Pad").params);

  // Init empties the map first, then "Saw" is stored as choice 1, so that one entry is all that
  // remains. No preset was loaded, hence the null pointer.
  r = patch::apply(map, {{"init", true}, {"params", {{"osc1_table", "Saw"}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, nullptr);
  EXPECT_EQ(map, (dsp::ParamMap{{"osc1_table", 1.0}}));

  // With both given, init does not cancel the preset: the map ends up equal to the preset's
  // parameters.
  r = patch::apply(map, {{"init", true}, {"preset", "Reese"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(map, preset("Reese").params);

  // Arguments that are not an object change nothing.
  const dsp::ParamMap before = map;
  for (const Json& args : {Json(5), Json("init"), Json(nullptr), Json::array({true})}) {
    r = patch::apply(map, args);
    // These count as success with no preset, not as an error.
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, nullptr);
    EXPECT_EQ(map, before) << args.dump();
  }
}

// Typed values may be numbers, booleans or choice names. Each ends as a number in the map, or the
// whole params object is refused.
TEST(OndrilPatchEdit, TypedParameters) {
  dsp::ParamMap map = {{"glide_ms", 10.0}};
  // voices 40 is clamped to 32, "off" becomes 0, true becomes 1, and "ladder" becomes 7, its place
  // in the filter list counted from lp12 at 0. glide_ms is not named here and keeps its 10.
  auto r = patch::apply(map, {{"params", {{"voices", 40}, {"soft_clip", "off"}, {"filter1_type", "ladder"}, {"glide_legato", true}}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(map, (dsp::ParamMap{{"filter1_type", 7.0}, {"glide_legato", 1.0}, {"glide_ms", 10.0}, {"soft_clip", 0.0}, {"voices", 32.0}}));

  struct Case {
    Json params;
    std::string error;
  };
  // The map holds voices 32 at this point, so a partial merge would show up as voices 4. JSON
  // objects are walked in name order, which puts voices before zz: the second case fails only
  // after a good value has been passed, and still nothing may be written.
  const Case bad[] = {
      {{{"osc1_level", Json::array({1})}, {"voices", 4}}, "osc1_level must be a number or a name"},
      {{{"voices", 4}, {"zz", nullptr}}, "zz must be a number or a name"},
      {{{"osc1_level", {{"a", 1}}}}, "osc1_level must be a number or a name"},
      {{{"voices", 4}, {"filter1_type", "wobble"}},
       "'wobble' is not a choice for filter1_type. Use one of: lp12, lp24, hp12, hp24, bp, notch, peak, ladder, comb, formant"},
      {Json(5), "'params' must be an object of parameter name to number or name"},
      {Json::array(), "'params' must be an object of parameter name to number or name"},
  };
  for (const Case& c : bad) {
    const dsp::ParamMap before = map;
    r = patch::apply(map, {{"params", c.params}});
    ASSERT_FALSE(r) << c.params.dump();
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(map, before) << "nothing merged for " << c.params.dump();
  }
  r = patch::apply(map, {{"params", {{"no_such_row", "x"}}}});
  ASSERT_FALSE(r);
  // rfind with position 0 is a starts-with test, so whatever follows the parameter name in the
  // message is left open.
  EXPECT_EQ(r.error().rfind("Ondril has no parameter 'no_such_row'", 0), 0u) << r.error();
  // A null params reads as absent and succeeds, unlike the number and the array refused above.
  EXPECT_TRUE(patch::apply(map, {{"params", nullptr}}));
}

// A slot is identified by its source and destination pair. A known pair is changed in place, a new
// one takes a free slot, and an amount of 0 gives the slot back.
TEST(OndrilPatchEdit, ModulationSlotsAddChangeAndClear) {
  auto edit = [](dsp::ParamMap& map, const char* mods) { return patch::apply(map, {{"mods", Json::parse(mods)}}); };
  // Slot 1 is occupied from the start, so the first new pair must land in slot 2.
  dsp::ParamMap map = {{"mod1_src", 1.0}, {"mod1_dst", 7.0}, {"mod1_amt", 0.5}};
  ASSERT_TRUE(edit(map, R"([{"from": "lfo1", "to": "cutoff", "amount": 0.25}])"));
  EXPECT_EQ(map.at("mod2_src"), 5.0);
  EXPECT_EQ(map.at("mod2_dst"), 33.0);
  EXPECT_EQ(map.at("mod2_amt"), 0.25);
  // The short keys and the full name filter1_cutoff still mean the pair written above as lfo1 to
  // cutoff. Slot 2 is therefore updated, and no third slot is opened.
  ASSERT_TRUE(edit(map, R"([{"src": "lfo1", "dst": "filter1_cutoff", "amt": 0.5, "via": "modwheel"}])"));
  EXPECT_EQ(map.at("mod2_amt"), 0.5);
  EXPECT_EQ(map.at("mod2_via"), 12.0);
  // The same pair without a via keeps its via; amount 0 clears the slot.
  ASSERT_TRUE(edit(map, R"([{"source": "lfo1", "destination": "cutoff", "depth": 0.75, "via": 3}])"));
  EXPECT_EQ(map.at("mod2_amt"), 0.75);
  EXPECT_EQ(map.at("mod2_via"), 12.0);
  ASSERT_TRUE(edit(map, R"([{"from": "lfo1", "to": "cutoff", "amount": 0}])"));
  // Clearing removes all the slot's names from the map, its via included, instead of storing
  // zeros.
  EXPECT_EQ(map, (dsp::ParamMap{{"mod1_src", 1.0}, {"mod1_dst", 7.0}, {"mod1_amt", 0.5}}));

  // mods_replace drops the existing slots before the list is applied, so an empty list clears them
  // all.
  ASSERT_TRUE(patch::apply(map, {{"mods_replace", true}, {"mods", Json::array()}}));
  EXPECT_TRUE(map.empty());

  struct Case {
    const char* mods;
    const char* error;  // null: accepted
  };
  // The keys fall back differently. A "from" that is not a string gives way to "src", but an
  // "amount" that is present and not a number is refused even with a good "amt" beside it. An
  // entry that is no object, such as 3, fails on its missing source.
  const Case cases[] = {
      {R"([{"to": "cutoff", "amount": 1}])", R"(each mod needs "from" (a source such as lfo1, env2, velocity, macro1))"},
      {R"([{"from": 5, "src": "lfo1", "to": "cutoff", "amount": 1}])", nullptr},
      {R"([{"from": "lfo1", "amount": 1}])", R"(each mod needs "to" (a parameter name such as filter1_cutoff))"},
      {R"([{"from": "lfo1", "to": "cutoff"}])", R"(each mod needs a numeric "amount" (-1 to 1; 0 removes it))"},
      {R"([{"from": "lfo1", "to": "cutoff", "amount": "0.5", "amt": 0.5}])",
       R"(each mod needs a numeric "amount" (-1 to 1; 0 removes it))"},
      {R"([3])", R"(each mod needs "from" (a source such as lfo1, env2, velocity, macro1))"},
      {R"({"from": "lfo1"})", "'mods' must be an array of { from, to, amount, via? }"},
      {R"([{"from": "none", "to": "cutoff", "amount": 1}])", "a modulation needs a source and a destination"},
  };
  for (const Case& c : cases) {
    dsp::ParamMap m;
    const auto r = edit(m, c.mods);
    if (!c.error) {
      ASSERT_TRUE(r) << c.mods << ": " << r.error();
      EXPECT_EQ(m.at("mod1_src"), 5.0);
      continue;
    }
    ASSERT_FALSE(r) << c.mods;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(m.empty());
  }
}

// On success set_mod returns the slot number counted from 1, or 0 when there was nothing to clear.
TEST(OndrilPatchEdit, SetModChecksEverythingBeforeWriting) {
  dsp::ParamMap map;
  // A finite amount outside the range is clamped, so 3.0 is stored as 1.0.
  auto r = patch::set_mod(map, "env2", "pitch", std::nullopt, 3.0);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(map.at("mod1_amt"), 1.0);
  EXPECT_EQ(*patch::set_mod(map, "env3", "pitch", std::nullopt, 0.0), 0u);  // nothing to clear

  // Slot 1 now holds env2 to pitch at 1.0. Most bad cases aim at that same pair, so a write made
  // before the checks would show as a changed amount.
  const dsp::ParamMap before = map;
  struct Case {
    const char* src;
    const char* dst;
    const char* via;
    double amount;
    const char* error;
  };
  // NaN and infinity are refused, not clamped. A null error means that only the refusal counts and
  // the text is not compared.
  const Case bad[] = {
      {"env2", "pitch", nullptr, std::numeric_limits<double>::quiet_NaN(), "amount must be a number between -1 and 1"},
      {"env2", "pitch", nullptr, std::numeric_limits<double>::infinity(), "amount must be a number between -1 and 1"},
      {"none", "pitch", nullptr, 0.5, "a modulation needs a source and a destination"},
      {"env2", "none", nullptr, 0.5, "a modulation needs a source and a destination"},
      {"env2", "pitch", "nowhere", 0.5, nullptr},
      {"nowhere", "pitch", nullptr, 0.5, nullptr},
  };
  for (const Case& c : bad) {
    // The null test comes first because a string_view must not be built from a null pointer.
    const auto e = patch::set_mod(map, c.src, c.dst, c.via ? std::optional<std::string_view>(c.via) : std::nullopt, c.amount);
    ASSERT_FALSE(e) << c.src << " " << c.dst;
    if (c.error) {
      EXPECT_EQ(e.error(), c.error);
    }
    EXPECT_EQ(map, before) << c.src << " " << c.dst;
  }

  // Fill every slot, then a new pair is refused and changes nothing.
  dsp::ParamMap full;
  // Each round uses another destination, since repeating a pair would only update its slot and
  // never fill the table.
  for (uint32_t s = 0; s < od::kModSlots; ++s) {
    const auto dest = od::dests()[s];
    ASSERT_TRUE(patch::set_mod(full, "lfo2", od::PARAMS[dest].name, "", 0.1));
  }
  // Confirms that every slot is really taken; otherwise the refusal below would prove nothing.
  ASSERT_EQ(od::mod_rows(full).size(), od::kModSlots);
  const dsp::ParamMap full_before = full;
  r = patch::set_mod(full, "env4", "pitch", std::nullopt, 0.5);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "all 32 modulation slots are in use; remove one by setting its amount to 0");
  EXPECT_EQ(full, full_before);
}

// fx_order moves the named units to the front in the order given, and the others follow in the
// order they had.
TEST(OndrilPatchEdit, RackOrder) {
  dsp::ParamMap map;
  // Names are matched without case and without the fx_ prefix, so the last "delay" repeats the
  // first entry. It is ignored, and delay stays at position 1.
  ASSERT_TRUE(patch::apply(map, {{"fx_order", {"FX_Delay", "reverb", "delay"}}}));
  EXPECT_EQ(pos(map, "delay"), 1.0);
  EXPECT_EQ(pos(map, "reverb"), 2.0);
  const auto order = od::fx_order(map);
  EXPECT_EQ(order[0], 7u);
  EXPECT_EQ(order[1], 8u);
  // k walks the places and u the units. Units 7 and 8 already lead the rack, so u jumps from 6 to
  // 9 and reaches 16 at the last place. Stored positions count from 1, hence k + 1.
  for (uint32_t k = 2, u = 0; k < 17; ++k, ++u) {
    if (u == 7) u = 9;  // the others in their previous order
    EXPECT_EQ(order[k], u) << k;
    EXPECT_EQ(pos(map, od::FX_UNITS[u]), double(k + 1));
  }
  // "Distortion" finds unit 0 and "fx_fx_compressor" unit 6, so longer names work and a repeated
  // prefix is stripped as well.
  ASSERT_TRUE(patch::apply(map, {{"fx_order", {"Distortion", "fx_fx_compressor"}}}));
  EXPECT_EQ(od::fx_order(map)[0], 0u);
  EXPECT_EQ(od::fx_order(map)[1], 6u);
  EXPECT_EQ(od::fx_order(map)[2], 7u);  // delay stays ahead of the rest

  struct Case {
    Json order;
    std::string error;
  };
  // The error quotes the name after cleaning, so FX_Bitcrusher is reported as bitcrusher. In the
  // third case reverb is valid and comes first, yet it must not move.
  const Case bad[] = {
      {Json::array({3}), "fx_order takes unit names"},
      {Json("delay"), "'fx_order' must be an array of unit names"},
      {Json::array({"reverb", "bitcrusher"}), "unknown effects unit 'bitcrusher'. Units: " + units()},
      {Json::array({"FX_Bitcrusher"}), "unknown effects unit 'bitcrusher'. Units: " + units()},
  };
  for (const Case& c : bad) {
    const dsp::ParamMap before = map;
    const auto r = patch::apply(map, {{"fx_order", c.order}});
    ASSERT_FALSE(r) << c.order.dump();
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(map, before);
  }
}

// Each step is all or nothing, but apply as a whole is not undone. The preset loads, then voices
// is merged, then mods fails because 5 is not an array, and the first two results stay.
TEST(OndrilPatchEdit, AFailureKeepsWhatEarlierStepsWrote) {
  dsp::ParamMap map;
  const auto r = patch::apply(map, {{"preset", "Reese"}, {"params", {{"voices", 4}}}, {"mods", 5}});
  ASSERT_FALSE(r);
  // This is a copy, so setting voices on it leaves the preset table alone.
  dsp::ParamMap expected = preset("Reese").params;
  expected["voices"] = 4.0;
  EXPECT_EQ(map, expected);
}

TEST(OndrilPatchEdit, SetDropsARefusedValue) {
  dsp::ParamMap map = {{"voices", 4.0}};
  // Row 1 is voices. The number is fixed here, so a row inserted ahead of it would make this test
  // edit another parameter.
  patch::set(map, 1, std::nan(""));
  EXPECT_EQ(map, (dsp::ParamMap{{"voices", 4.0}}));
  patch::set(map, 1, 12.0);  // the default removes the name
  EXPECT_TRUE(map.empty());
}

}  // namespace
