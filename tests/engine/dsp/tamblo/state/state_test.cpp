// The drum state document: what reads as the default state, the array form, the exact text
// written back (order, numbers), round trips, and storing and applying overrides.
#include "engine/dsp/tamblo/state/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace tb = dsp::tamblo;
using tb::state::State;
namespace kit = tb::kit;

TEST(DrumState, FaultsAnywhereGiveTheDefaultState) {
  EXPECT_EQ(State::parse(std::nullopt), State{});
  // One fault drops the whole document, not just the bad part: the kit "a" is lost when text
  // follows the closing brace. Note keys must be plain numbers up to 255, so "036", "300" and "-1"
  // fail, and raw must be a boolean. Empty forms such as {} and [] are here because they equal the
  // default too.
  const char* faulty[] = {
      "", "null", "{}", "[]", "5", "\"kit\"", R"({"kit":"a","kit":"b"})", R"({"raw":1})",
      R"({"pads":{"x":{}}})", R"({"pads":{"300":{}}})", R"({"pads":{"036":{}}})", R"({"pads":{"-1":{}}})",
      R"({"pads":{"36":{"level_db":null}}})", R"(["a","b",{},{},[],null,false,1])", R"({"kit":"a"} x)",
      R"({"samples":[{"note":36}]})", R"({"mics":{"room":{"pan":"left"}}})", R"({"kit":"a")",
  };
  for (const char* t : faulty) EXPECT_EQ(State::parse(t), State{}) << t;
  // A default state has nothing to store, so encode returns no text at all.
  EXPECT_FALSE(State{}.encode());
}

TEST(DrumState, ReadsObjectsAndArraysAndWritesCompactText) {
  // The version key is accepted but not kept; it is absent from the text written below.
  State v = State::parse(R"({"version":3,"kit_id":"boom-room"})");
  EXPECT_EQ(v.kit_id, "boom-room");
  // The first five keys are written even when unset, as null or empty, while mix and raw appear
  // only when they hold something.
  EXPECT_EQ(v.encode(), R"({"kit":null,"kit_id":"boom-room","pads":{},"mics":{},"samples":[]})");

  // In the array form position replaces the key: kit first, then kit_id.
  State a = State::parse(R"(["k", "id"])");
  EXPECT_EQ(a.kit, "k");
  EXPECT_EQ(a.kit_id, "id");
  EXPECT_TRUE(a.pads.empty());

  State p = State::parse(R"({"pads":{"36":{"level_db":-6}}})");
  ASSERT_EQ(p.pads.size(), 1u);
  EXPECT_EQ(p.pads.at(36).at("level_db"), -6.0);
  EXPECT_EQ(p.encode(), R"({"kit":null,"kit_id":null,"pads":{"36":{"level_db":-6.0}},"mics":{},"samples":[]})");

  State order = State::parse(R"({"pads":{"100":{"pan":0.25},"36":{"mute":1}},"raw":true,"mix":"Live"})");
  // Pads come out in number order, 36 before 100, where sorting the keys as text would put "100"
  // first. Whole numbers are written with .0.
  EXPECT_EQ(order.encode(),
            R"({"kit":null,"kit_id":null,"pads":{"36":{"mute":1.0},"100":{"pan":0.25}},"mics":{},"samples":[],"mix":"Live","raw":true})");
  // A key given twice inside an inner object keeps its last value.
  EXPECT_EQ(State::parse(R"({"pads":{"36":{"pan":0.1,"pan":0.2}}})").pads.at(36).at("pan"), 0.2);
}

TEST(DrumState, EveryWrittenTextReadsBackEqual) {
  State s;
  s.kit = "/kits/Ünïcode kit";
  s.kit_id = "acoustic-1";
  s.pads[0]["level_db"] = 0.1;
  // The value needs all its digits to read back equal, so a writer that rounds would fail here.
  s.pads[255]["tune_st"] = -23.999999999999996;
  s.pads[38]["gain"] = 3;  // kept though it is no row name
  s.mics["room"]["pan"] = -1e-300;
  s.mics["close \"a\""]["level_db"] = 1e300;
  kit::Assign a;
  a.note = 40;
  a.file = "/samples/snare.wav";
  a.mode = "rr";
  a.layer = 1;
  a.vel = std::array<uint8_t, 2>{10, 90};
  a.mic = "close";
  a.name = "Snare";
  // The second assignment is left at its defaults, so unset fields must survive the round trip
  // too.
  s.samples = {a, kit::Assign{}};
  s.mix = "";
  s.raw = true;
  const auto text = s.encode();
  ASSERT_TRUE(text);
  EXPECT_EQ(State::parse(*text), s) << *text;
  State only_raw;
  only_raw.raw = true;
  // raw alone makes the state differ from the default, so encode returns a text and can be
  // dereferenced.
  EXPECT_EQ(State::parse(*only_raw.encode()), only_raw);
}

TEST(DrumState, StoringOverrides) {
  using namespace tb::pad_row;
  State s;
  // The last argument is the value the pad has without an override. 0.6 rounds to 1, differs from
  // 0 and is stored.
  s.set_pad_on(36, mute, 0.6, 0.0);
  EXPECT_EQ(s.pads.at(36).at("mute"), 1.0);
  // 0.4 rounds to 0, which equals the base, so the override is removed, and the pad entry with it
  // once it is empty.
  s.set_pad_on(36, mute, 0.4, 0.0);
  EXPECT_TRUE(s.pads.empty());

  // Choke is limited to 16 and rounded, so 3.5 below becomes 4; tune_st is continuous and keeps
  // its 3.7.
  s.set_pad_on(38, choke, 20, -1);
  EXPECT_EQ(s.pads.at(38).at("choke"), 16.0);
  s.set_pad_on(38, choke, 3.5, -1);
  EXPECT_EQ(s.pads.at(38).at("choke"), 4.0);
  s.set_pad_on(38, tune_st, 3.7, 0);
  EXPECT_EQ(s.pads.at(38).at("tune_st"), 3.7);
  s.set_pad_on(38, level_db, 99, 0);
  EXPECT_EQ(s.pads.at(38).at("level_db"), 12.0);
  s.set_pad_on(38, level_db, std::nan(""), 0);  // not a number: nothing changes
  EXPECT_EQ(s.pads.at(38).at("level_db"), 12.0);

  s.set_mic_on("room", tb::mic_row::pan, 0.5, 0.3);
  EXPECT_EQ(s.mics.at("room").at("pan"), 0.5);
  // The value is only 1e-13 away from the base and counts as equal, so the mic's override is
  // dropped.
  s.set_mic_on("room", tb::mic_row::pan, 0.3000000000001, 0.3);
  EXPECT_TRUE(s.mics.empty());
  s.set_mic_on("room", tb::mic_row::mute, 0.7, 0.0);
  EXPECT_EQ(s.mics.at("room").at("mute"), 1.0);
  s.set_mic_on("room", tb::mic_row::level_db, -3.25, 0.0);
  EXPECT_EQ(s.mics.at("room").at("level_db"), -3.25);
}

TEST(DrumState, ApplyingOverridesTakesExactRowNamesAsStored) {
  State s = State::parse(R"({"pads":{"36":{"gain":3,"level_db":40,"pan":-0.5}},"mics":{"room":{"mute":1,"lvl":4,"level_db":-100}}})");
  tb::PadValues base;
  base[tb::pad_row::room] = 0.25;
  const tb::PadValues p = s.pad_over(36, base);
  // set_pad_on limits values when storing, but pad_over hands back what the text held, so 40 stays
  // above the 12 dB limit.
  EXPECT_EQ(p[tb::pad_row::level_db], 40.0);  // unclamped
  EXPECT_EQ(p[tb::pad_row::pan], -0.5);
  EXPECT_EQ(p[tb::pad_row::room], 0.25);
  EXPECT_EQ(s.pad_over(38, base), base);
  const tb::MicValues m = s.mic_over("room", tb::MicValues{{1.0, 0.5, 0.0}});
  // "lvl" is no row name and is passed over; pan has no override and keeps 0.5 from the base.
  EXPECT_EQ(m, (tb::MicValues{{-100.0, 0.5, 1.0}}));
  // Mic names are matched exactly here, so "Room" does not pick up the settings of "room".
  EXPECT_EQ(s.mic_over("Room", tb::MicValues{}), tb::MicValues{});
  // "gain" was not applied to the pad, yet it is kept and written back.
  EXPECT_NE(s.encode()->find(R"("gain":3.0)"), std::string::npos);
}

}  // namespace
