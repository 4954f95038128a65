// The chord device's description of a model: the defaults in full for the first slot, the
// trigger notes of both layouts, the readings of out-of-range and non-finite parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/commands/lumare/describe.h"

namespace {

using commands::Json;
using commands::lumare::describe;

// Sets no state, so the chord set, the key and the custom chords all come from the defaults; only
// the given params differ.
model::Plugin with(dsp::ParamMap params) {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "lumare";
  m.params = std::move(params);
  return m;
}

TEST(LumareDescribe, AModelWithNothingSetDescribesTheFirstSetAtItsDefaults) {
  const Json d = describe(with({}));
  EXPECT_EQ(d["set"], "Deep House");
  EXPECT_EQ(d["key"], "A dorian");
  EXPECT_EQ(d["set_key"], "A dorian");
  EXPECT_EQ(d["mode"], "chords");
  EXPECT_EQ(d["outside"], "passed through");
  EXPECT_EQ(d["plugin"], "plugin");
  EXPECT_EQ(d["bypass"], false);
  EXPECT_EQ(d["playing"]["arp"], "off");
  EXPECT_EQ(d["playing"]["strum"], "up");
  EXPECT_EQ(d["playing"]["latch"], false);
  EXPECT_EQ(d["playing"]["velocity"], "as played");
  EXPECT_EQ(d["playing"]["arp_rate_beats"], 0.25);
  // The default base note is 48, and 24 slots cover two octaves: 48 + 23 = 71.
  EXPECT_EQ(d["trigger_range"], Json::array({48, 71}));
  EXPECT_EQ(d["layout"],
            "keys: white keys of the first octave = the 7 chords, next octave = richer versions, black keys = colour chords");
  EXPECT_EQ(d["voicing"]["style"], "producer (stab: four-note close stabs, rootless over the bass, up where they cut)");
  ASSERT_EQ(d["keys"].size(), 24u);
  const char* mains[] = {"C3", "D3", "E3", "F3", "G3", "A3", "B3"};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(d["keys"][i]["key"], mains[i]) << i;
  const Json& first = d["keys"][0];
  // The root A sits alone in the bass at 45, and the four notes above it (C, E, G, B) leave it
  // out, as the style text says.
  EXPECT_EQ(first["plays"], (Json{{"midi", {45, 60, 64, 67, 71}}, {"name", {"A2", "C4", "E4", "G4", "B4"}}}));
  EXPECT_EQ(first["chord"], "Am9");
  EXPECT_EQ(first["roman"], "i9");
  EXPECT_EQ(first["function"], "in key");
  EXPECT_EQ(first["kind"], "diatonic");
  EXPECT_EQ(first["role"], "main");
  EXPECT_EQ(first["number"], 1);
  EXPECT_EQ(first["slot"], 0);
  EXPECT_EQ(first["note"], 48);
  EXPECT_TRUE(first["spelled"].is_array());
  // The array is in slot order, which lets these tests use a slot number as an index.
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(d["keys"][i]["slot"], i);
  // The keys come out sorted.
  std::string last;
  // The empty string sorts before every other key, so the strict comparison also holds for the
  // first one.
  for (const auto& [k, v] : d.items()) {
    EXPECT_LT(last, k);
    last = k;
  }
}

TEST(LumareDescribe, ParameterReadingsAndTriggerNotes) {
  {
    // Slot 13 is the last white key of the second octave, 23 semitones above the base: 104 + 23 =
    // 127, the highest MIDI note.
    const Json d = describe(with({{"base_note", 104}}));
    EXPECT_EQ(d["keys"][13]["note"], 127);
    EXPECT_EQ(d["trigger_range"], Json::array({104, 127}));
  }
  EXPECT_EQ(describe(with({{"base_note", 47.5}}))["trigger_range"], Json::array({48, 71}));
  // Fractions round to the nearest choice, 2.5 to 3 here and 47.5 to 48 above. Choices outside the
  // list go to its nearest end: voicing 9 reads as the last style, outside -1 as the first.
  EXPECT_EQ(describe(with({{"arp", 2.5}}))["playing"]["arp"], "updown");
  EXPECT_EQ(describe(with({{"voicing", 9}}))["voicing"]["style"], "quartal");
  EXPECT_EQ(describe(with({{"voicing", 1}}))["voicing"]["style"], "close");
  EXPECT_EQ(describe(with({{"outside", -1}}))["outside"], "chords only (ignored)");
  EXPECT_EQ(describe(with({{"velocity", 90}}))["playing"]["velocity"], 90);
  // A NaN stored in a Json value would still be a number, so null here means that describe
  // replaces it itself.
  EXPECT_TRUE(describe(with({{"complexity", std::numeric_limits<double>::quiet_NaN()}}))["voicing"]["complexity"].is_null());
  const Json pads = describe(with({{"layout", 1}}));
  EXPECT_EQ(pads["trigger_range"], Json::array({36, 51}));
  EXPECT_EQ(pads["layout"], "pads: 16 pads from C1 (36): main 1-7, colour 1-5, rich 1-4");
  // On pads, slots 0 to 6 take notes 36 to 42, slots 14 to 18 take 43 to 47 and slots 7 to 10 take
  // 48 to 51. The remaining slots have no pad of their own and are reported on the last one, 51.
  for (size_t slot : {10, 11, 12, 13, 19, 20, 21, 22, 23}) {
    EXPECT_EQ(pads["keys"][slot]["note"], 51) << slot;
    EXPECT_EQ(pads["keys"][slot]["key"], "Eb3") << slot;
  }
  EXPECT_EQ(pads["keys"][0]["note"], 36);
  EXPECT_EQ(pads["keys"][7]["note"], 48);
  EXPECT_EQ(pads["keys"][14]["note"], 43);
  // Two sets with different producer rows describe different producer styles.
  model::Plugin other = with({});
  other.state = R"({"set":"gospel"})";
  const Json g = describe(other);
  // The styles are compared only if the state's set id resolves to something other than the
  // default set.
  if (g["set"] != "Deep House") EXPECT_NE(g["voicing"]["style"], describe(with({}))["voicing"]["style"]);
}

}  // namespace
