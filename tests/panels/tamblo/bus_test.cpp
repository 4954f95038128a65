// The drum panel's kit bus card and mic mixer in the wide layout of a 1100 × 740 panel (kit bus
// card from 342, mixer from 600 with two mics): where the knobs sit, a kit knob's drag and
// double-click relative to the produced mix, its user mark, raw mode, the value texts, the
// round-robin choice, and the mixer's columns, mute switches and knobs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/panels/tamblo/panel_host.h"

namespace {

using namespace tamblo_bench;
using ui::Shape;
using Ev = testing_host::Event;

// A two-mic kit whose "Punchy" mix sets the bus glue to 0.4, played with that mix.
struct BusBench : Bench {
  // Kept so that a test can play the same kit again with other settings, as the raw mode test does
  // to leave raw.
  fs::path dir;
  // The kit must be in the library before it is played. The constructor draws frames itself, so
  // the tests can look up exposed knobs straight away.
  explicit BusBench(std::vector<std::string> mics = {"close", "room"}, Json extra = Json::object()) {
    Json kit = kit_json("demo", "Demo", four_pads(), mics, {"Punchy"});
    kit["mixes"][0]["bus"] = {{"glue", 0.4}};
    dir = lib.add("demo", kit);
    play(dir, extra);
    frame();
    frame();
  }
  // Throws if the last frame did not expose the name, which ends the test at the missing control.
  ui::Vec2 at(const std::string& name) const { return exposed.at(name).centre(); }
  // The value arc of the knob centred at `c`: the polyline of the knob's colour within it.
  std::optional<ui::Color> arc_colour(ui::Vec2 c, float size) const {
    // The two skipped colours belong to the knob's other lines. Of the rest, the first polyline
    // that starts within the knob's radius, plus half a point for rounding, gives the colour; none
    // at all means that the knob drew no arc.
    for (const Shape& s : rig.rec.shapes()) {
      if (s.kind != Shape::Kind::Polyline || s.points.empty()) continue;
      if (s.color == ui::Color::hex(0x0B0C0E) || s.color == ui::Color::hex(0x2B2F35)) continue;
      const ui::Vec2 p = s.points[0];
      if (std::hypot(p.x - c.x, p.y - c.y) <= size / 2 + 0.5f) return s.color;
    }
    return std::nullopt;
  }
  // Every pointer position goes through frame, so afterwards the shapes and exposed rectangles are
  // those of the drag's last frame. A negative dy drags up and raises the value.
  void drag(ui::Vec2 from, float dy, bool shift = false) {
    rest();
    testing_host::Rig::drag(from, dy, shift, [&](std::optional<ui::Vec2> p, bool down, bool) { frame(p, down); });
  }
};

void near(ui::Vec2 got, float x, float y) {
  EXPECT_NEAR(got.x, x, 0.01) << "x";
  EXPECT_NEAR(got.y, y, 0.01) << "y";
}

TEST(TambloBus, TheKnobsSitWhereTheyShould) {
  BusBench b;
  const char* row1[] = {"level_db", "glue", "parallel", "bus_drive", "room", "room_size", "room_decay_s"};
  // Seven equal columns of 56.23 from x 16, each knob in the middle of its own: 16 + 28.11 =
  // 44.11. They stop 24 points short of the 417.6 that the lower rows span.
  const float x1[] = {44.11f, 100.34f, 156.57f, 212.80f, 269.03f, 325.26f, 381.49f};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(row1[i]);
    near(b.at(row1[i]), x1[i], 383);
    EXPECT_FLOAT_EQ(b.exposed.at(row1[i]).width(), 30.0f);
  }
  const char* row2[] = {"bus_low_db", "bus_mid_db", "bus_presence_db", "bus_air_db"};
  // Four columns of 62.64, together 250.56 or three fifths of 417.6. They end at 266.56, and the
  // round-robin choice starts 10 points later.
  const float x2[] = {47.32f, 109.96f, 172.60f, 235.24f};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(row2[i]);
    near(b.at(row2[i]), x2[i], 453);
    EXPECT_FLOAT_EQ(b.exposed.at(row2[i]).width(), 26.0f);
  }
  const ui::Rect rr = b.exposed.at("rr_mode");
  near(rr.min, 276.56f, 452);
  near(rr.max, 433.6f, 474);
  const char* row3[] = {"humanize_ms", "humanize_vel", "layer_xfade", "polyphony"};
  // Four columns of 104.4 share the full 417.6, so the first centre is 16 + 52.2.
  const float x3[] = {68.2f, 172.6f, 277.0f, 381.4f};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(row3[i]);
    near(b.at(row3[i]), x3[i], 519);
    EXPECT_FLOAT_EQ(b.exposed.at(row3[i]).width(), 24.0f);
  }
  EXPECT_TRUE(b.drew("GR"));
  EXPECT_TRUE(b.drew("KIT BUS"));
  // The mixer: two columns 208.8 wide from x 16, knobs of 38 on y 669.
  EXPECT_TRUE(b.drew("MIC MIXER  \u00b7  2 MICS ON EVERY PAD"));
  // Within a column the level knob is centred at 0.3 of the width, 16 + 62.64, and the pan knob at
  // 0.72, 16 + 150.34. The pan knob is 0.8 times as large: 38 × 0.8 = 30.4.
  near(b.at("tb_mic:close:0"), 78.64f, 669);
  EXPECT_NEAR(b.exposed.at("tb_mic:close:0").width(), 38.0f, 1e-4);
  near(b.at("tb_mic:close:1"), 166.34f, 669);
  EXPECT_NEAR(b.exposed.at("tb_mic:close:1").width(), 30.4f, 1e-4);
  // The second column starts at 16 + 208.8 = 224.8 and repeats the first one's offsets.
  near(b.at("tb_mic:room:0"), 224.8f + 62.64f, 669);
  const ui::Rect m = b.exposed.at("tb_micmute:close");
  // The switch ends 8 points before its column does: 224.8 − 8 = 216.8.
  near(m.min, 194.8f, 624);
  near(m.max, 216.8f, 641);
}

TEST(TambloBus, AKitKnobEditsRelativeToTheMix) {
  BusBench b;
  EXPECT_TRUE(b.drew("40 %")) << "the mix's glue of 0.4 with the parameter at its default";
  const ui::Vec2 glue = b.at("glue");
  b.drag(glue, -95);  // half the knob's travel up: 0.4 → 0.9
  std::vector<Ev> values;
  size_t ends = 0, begins = 0;
  // The log holds the whole drag, so it must name no other parameter and have exactly one begin
  // and one end around the values.
  for (const Ev& e : b.host.log) {
    ASSERT_EQ(e.name, "glue");
    if (e.kind == Ev::Value) values.push_back(e);
    ends += e.kind == Ev::End;
    begins += e.kind == Ev::Begin;
  }
  // Stops the test here, because the checks below read the first and last values.
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(begins, 1u);
  EXPECT_EQ(ends, 1u);
  EXPECT_EQ(b.host.log.back().kind, Ev::End) << "the gesture ends after the last value";
  for (const Ev& v : values) {
    ASSERT_TRUE(v.gesture);
    // rfind from position 0 is a test for the prefix.
    EXPECT_EQ(v.gesture->rfind("ui-", 0), 0u);
    EXPECT_EQ(*v.gesture, *values[0].gesture) << "one gesture";
  }
  // The knob shows the mix's value plus the parameter, and only the parameter is sent: 0.9 − 0.4 =
  // 0.5. Sending the shown 0.9 would count the mix twice.
  EXPECT_NEAR(values.back().value, 0.5, 1e-6) << "the user value that makes the mix's 0.4 show 0.9";
  EXPECT_LE(values.size(), 6u) << "paced sends";
  // The panel draws from the model, not from what it sent, so the host's values have to be copied
  // back before the new text can appear.
  b.model.params = b.host.values;
  b.frame();
  EXPECT_TRUE(b.drew("90 %"));
  // The user mark while the parameter is off its default and a mix is selected.
  const ui::Rect box = b.exposed.at("glue");
  // The mark is a dot centred exactly on the top right corner of the knob's box. The box is copied
  // beforehand, since later frames rebuild the exposed map.
  auto mark = [&] {
    for (const Shape& s : b.rig.rec.shapes())
      if (s.kind == Shape::Kind::CircleFilled && s.color == palette::kTambloAccent && s.points[0] == ui::Vec2{box.max.x, box.min.y})
        return true;
    return false;
  };
  EXPECT_TRUE(mark());

  // A double click puts the parameter back to its default: the knob shows the mix's value.
  b.host.log.clear();
  b.rest();
  for (int i = 0; i < 2; ++i) {
    b.frame(glue, false);
    b.frame(glue, true);
  }
  b.frame(glue, false);
  // The reset is a complete edit of its own, with the value between begin and end. The value is
  // the parameter's default of 0, not the mix's 0.4.
  ASSERT_EQ(b.host.log.size(), 3u);
  EXPECT_EQ(b.host.log[1], (Ev{Ev::Value, "glue", 0.0}));
  EXPECT_EQ(b.host.log[2].kind, Ev::End);
  b.model.params = b.host.values;
  b.frame();
  b.frame();
  EXPECT_TRUE(b.drew("40 %"));
  EXPECT_FALSE(mark());
}

TEST(TambloBus, RawModeGreysTheMixRelativeKnobs) {
  BusBench b({"close", "room"}, Json{{"raw", true}});
  EXPECT_TRUE(b.drew("KIT BUS  \u00b7  BYPASSED IN RAW (LEVEL STAYS)"));
  // Looks the knob up anew on each call, so the same lambda serves the frames before and after raw
  // mode.
  auto arc = [&](const char* name) { return b.arc_colour(b.at(name), b.exposed.at(name).width()); };
  EXPECT_EQ(arc("level_db"), palette::kTambloAccent) << "LEVEL stays";
  EXPECT_EQ(arc("room_size"), palette::kTextFaint);
  EXPECT_EQ(arc("room_decay_s"), palette::kTextFaint);
  EXPECT_EQ(arc("polyphony"), palette::kTextDim) << "the plain knobs keep their colour";
  // Plays the kit again without the raw setting; the colour must come back, which shows that the
  // grey follows the mode and does not stick.
  b.play(b.dir);
  b.frame();
  EXPECT_EQ(arc("room_size"), palette::kTambloAccent);
}

TEST(TambloBus, ValueTexts) {
  struct Case {
    tb::ValueText f;
    double x;
    const char* text;
  };
  // Values that would round to nothing read as a word: an amount of 0.004 is "off", not "0 %", and
  // a crossfade of 0.4 is "hard".
  const Case cases[] = {{&tb::bus_db_text, -3, "-3.0 dB"},     {&tb::bus_db_text, 0.04, "0.0 dB"},
                        {&tb::bus_amount_text, 0.004, "off"},  {&tb::bus_amount_text, 0.5, "50 %"},
                        {&tb::bus_percent_text, 0.35, "35 %"}, {&tb::bus_tail_text, 0.8, "0.80 s"},
                        {&tb::bus_loosen_text, 0.04, "off"},   {&tb::bus_loosen_text, 4, "4.0 ms"},
                        {&tb::bus_vary_text, 0.5, "\u00b112"}, {&tb::bus_vary_text, 0.004, "off"},
                        {&tb::bus_xfade_text, 0.4, "hard"},    {&tb::bus_xfade_text, 8, "8 vel"},
                        {&tb::bus_voices_text, 32, "32"}};
  for (const Case& c : cases) EXPECT_EQ(c.f(c.x), c.text) << c.x;
}

TEST(TambloBus, TheRoundRobinChoiceIsOneEditAndAnUnknownKnobDrawsNothing) {
  BusBench b;
  b.click(b.exposed.at("rr_mode:1").centre());
  // A choice is made in one step, so it sends begin, value and end once, and its value carries no
  // gesture id, unlike a knob's drag.
  ASSERT_EQ(b.host.log.size(), 3u);
  EXPECT_EQ(b.host.log[1], (Ev{Ev::Value, "rr_mode", 1.0}));
  EXPECT_FALSE(b.host.log[1].gesture);
  b.frame(std::nullopt, false, [&](const ui::Ui& u) {
    tb::tb_kit_knob(b.host, u, *b.ui, b.model, "gain", "GAIN", 100, 100, 30, palette::kTambloAccent, &tb::bus_db_text);
  });
  // Each frame starts with an empty recording, so this knob alone could have added shapes. A name
  // without a parameter row must leave no clickable rectangle either.
  EXPECT_TRUE(b.rig.rec.shapes().empty());
  EXPECT_TRUE(b.exposed.empty());
}

TEST(TambloBus, TheMixerHasAColumnPerMicAndSendsMicSettings) {
  {
    // A single mic has nothing to balance, so neither the title nor its mute switch may appear.
    BusBench one({"main"});
    EXPECT_FALSE(one.drew("MIC MIXER  \u00b7  1 MICS ON EVERY PAD"));
    EXPECT_FALSE(one.exposed.count("tb_micmute:main"));
  }
  // The mute is given as the number 1, not as a boolean, and must still count as muted.
  BusBench b({"close", "oh", "room"}, Json{{"mics", {{"oh", {{"mute", 1}}}}}});
  EXPECT_TRUE(b.drew("MIC MIXER  \u00b7  3 MICS ON EVERY PAD"));
  // Three columns of 139.2 share the width that two had at 208.8, and the switches keep their 8
  // points from the right edge: 147.2, 286.4 and 425.6.
  const float cw = 417.6f / 3;
  near(b.exposed.at("tb_micmute:close").max, 16 + cw - 8, 641);
  near(b.exposed.at("tb_micmute:oh").max, 16 + 2 * cw - 8, 641);
  near(b.exposed.at("tb_micmute:room").max, 16 + 3 * cw - 8, 641);
  size_t dividers = 0;
  for (const Shape& s : b.rig.rec.shapes())
    if (s.kind == Shape::Kind::Line && s.color == palette::kTambloLine && s.points[0].x == s.points[1].x &&
        s.points[0].y > 600 && s.points[0].x < 16 + 417.6f)  // the mixer's column, not the pad editor's
      ++dividers;
  EXPECT_EQ(dividers, 2u) << "before the second and third column";
  EXPECT_EQ(b.rig.text_shape("oh")->color, palette::kTextFaint) << "a muted mic's name";
  EXPECT_EQ(b.rig.text_shape("close")->color, palette::kText);
  // The search uses the level knob's size of 38, so an arc of a neighbouring knob is not mistaken
  // for this one.
  EXPECT_EQ(b.arc_colour(b.at("tb_mic:oh:0"), 38), std::nullopt) << "level 0: a tick, no arc";

  b.click(b.exposed.at("tb_micmute:oh").centre());
  auto sets = b.host.commands_of("tamblo_mic_set");
  ASSERT_EQ(sets.size(), 1u);
  // Only the changed setting is sent, so the mic's level and pan are left out.
  EXPECT_EQ(sets[0].args, (Json{{"track", "plugin"}, {"mic", "oh"}, {"mute", false}}));

  // A level drag sends level_db under the drag's gesture; a double click the base level.
  b.drag(b.at("tb_mic:close:0"), -19);
  sets = b.host.commands_of("tamblo_mic_set");
  ASSERT_GE(sets.size(), 2u);
  // Refers into the vector, so it must not be read after sets is assigned again below.
  const Json& last = sets.back().args;
  EXPECT_EQ(last["mic"], "close");
  EXPECT_TRUE(last["gesture"].is_string());
  EXPECT_NEAR(last["level_db"].get<double>(), 7.2, 1e-6) << "a tenth of the range up from 0 dB";
  const size_t before = sets.size();
  b.rest();
  const ui::Vec2 pan = b.at("tb_mic:close:1");
  for (int i = 0; i < 2; ++i) {
    b.frame(pan, false);
    b.frame(pan, true);
  }
  b.frame(pan, false);
  sets = b.host.commands_of("tamblo_mic_set");
  // commands_of returns a copy, hence the new call above. The two presses together may add just
  // one command, and its exact arguments show that it has no gesture.
  ASSERT_EQ(sets.size(), before + 1);
  EXPECT_EQ(sets.back().args, (Json{{"track", "plugin"}, {"mic", "close"}, {"pan", 0.0}}));
}

}  // namespace
