// The chord panel's VOICING, PLAYING and ARPEGGIATOR cards: what each choice shows for a live
// value, the knobs' value texts, the cards' geometry, and every control's change reaching the
// host as one complete gesture with the table's value.
#include <gtest/gtest.h>

#include "panels/lumare/controls_model.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

using lumare_test::PanelRig;
using Ev = host::TestHost::Event;

TEST(LumareControls, ShownChoicesAndValueTexts) {
  struct Choice {
    const char* what;
    size_t got, want;
  };
  const Choice choices[] = {
      {"bass -1", lumare::bass_index(-1), 0},       {"bass 0", lumare::bass_index(0), 1},
      {"bass 2", lumare::bass_index(2), 3},         {"top 4", lumare::top_index(4), 0},
      {"top 9", lumare::top_index(9), 5},           {"top 3", lumare::top_index(3), 2},
      {"top 4.6", lumare::top_index(4.6), 3},       {"rate 0.0625", lumare::rate_index(0.0625), 3},
      {"rate 0.3", lumare::rate_index(0.3), 3},     {"rate 0.3333", lumare::rate_index(0.3333), 2},
      {"rate 1", lumare::rate_index(1), 0},         {"rate 0.125", lumare::rate_index(0.125), 5},
      {"index -2", lumare::rounded_index(-2, 7), 0}, {"index 2.5", lumare::rounded_index(2.5, 7), 3},
      {"index 40", lumare::rounded_index(40, 7), 6},
  };
  for (const Choice& c : choices) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(lumare::kBassLabels[lumare::bass_index(-1)], "Set");
  EXPECT_EQ(lumare::kRateLabels[lumare::rate_index(0.3333)], "1/8T");

  struct Text {
    std::string got, want;
  };
  const Text texts[] = {{lumare::register_text(35), "set"},   {lumare::register_text(36), "C2"},
                        {lumare::register_text(84), "C6"},    {lumare::register_text(61.9), "C#4"},
                        {lumare::register_text(999), "Eb20"}, {lumare::velocity_text(0), "played"},
                        {lumare::velocity_text(100), "100"},  {lumare::voices_text(0.4), "set"},
                        {lumare::voices_text(4), "4"},        {lumare::voices_text(2.5), "3"},
                        {lumare::octaves_text(2), "2 oct"},   {lumare::gate_text(0.6), "60%"},
                        {lumare::gate_text(0.125), "13%"}};
  for (const Text& t : texts) EXPECT_EQ(t.got, t.want);
}

TEST(LumareControls, TheCardsGeometryAndTheVeil) {
  PanelRig r;
  r.frame();
  EXPECT_TRUE(r.shows("VOICING"));
  // VOICING spans 8 .. 392.48 from 331.52: its content starts at (16, 355.52), 368.48 wide.
  const float cx0 = 16, cy0 = 355.52f, cw = 392.48f - 8 - 16;
  const ui::Rect voices = r.exposed.at("voices"), reg = r.exposed.at("register");
  EXPECT_NEAR(voices.centre().x, cx0 + 0.25f * cw, 1e-3);
  // The knobs sit below the COMPLEXITY and ON TOP row (its bottom at cy0 + 70), 26 to 44 wide.
  EXPECT_GE(voices.min.y, cy0 + 72);
  EXPECT_GE(voices.width(), 26);
  EXPECT_LE(voices.width(), 44);
  EXPECT_EQ(voices.centre().y, reg.centre().y);
  EXPECT_NEAR(reg.centre().x, cx0 + 0.75f * cw, 1e-3);
  // The veil over the arpeggiator's controls while it is off.
  const ui::Shape* veil = nullptr;
  for (const ui::Shape& s : r.frames.rec.shapes())
    if (s.kind == ui::Shape::Kind::RectFilled && s.color == palette::kLumareVeil) veil = &s;
  ASSERT_TRUE(veil);
  EXPECT_NEAR(veil->points[0].x, 771.6f + 8, 1e-3);
  EXPECT_NEAR(veil->points[0].y, cy0 + 27, 1e-3);
  EXPECT_NEAR(veil->points[1].y, 483.52f - 6, 1e-3);
  r.host.values["arp"] = 1;
  r.frame();
  for (const ui::Shape& s : r.frames.rec.shapes())
    EXPECT_FALSE(s.kind == ui::Shape::Kind::RectFilled && s.color == palette::kLumareVeil);
}

struct Gesture {
  std::vector<std::string> clicks;
  std::vector<std::pair<std::string, double>> values;  // in order
};

TEST(LumareControls, EachControlIsOneGestureWithTheTablesValue) {
  const Gesture cases[] = {
      {{"lm_style", "menu:Drop 2"}, {{"voicing", 4}}},
      {{"lm_bass.3"}, {{"bass", 2}}},
      {{"lm_bass.1"}, {{"bass", 0}}},
      {{"complexity.0"}, {{"complexity", 0}}},
      {{"lm_top", "menu:Tension"}, {{"top", 9}}},
      {{"lm_top", "menu:3rd"}, {{"top", 3}}},
      {{"lead"}, {{"lead", 0}}},
      {{"strum_dir.2"}, {{"strum_dir", 2}}},
      {{"latch"}, {{"latch", 1}}},
      {{"arp.3"}, {{"arp", 3}}},
      // With the arpeggiator off, the rate and the pattern still answer clicks.
      {{"lm_rate", "menu:1/8T"}, {{"arp_rate", 1.0 / 3.0}}},
      {{"lm_pat", "menu:Offbeat"}, {{"arp", 6}, {"arp_pattern", 5}}},  // one object, its members by name
  };
  for (const Gesture& c : cases) {
    SCOPED_TRACE(c.clicks.front());
    PanelRig r;
    for (const std::string& name : c.clicks) r.click(name);
    std::vector<Ev> want;
    for (const auto& [name, v] : c.values) {
      want.push_back({Ev::Begin, name, 0});
      want.push_back({Ev::Value, name, v});
      want.push_back({Ev::End, name, 0});
    }
    ASSERT_EQ(r.host.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(r.host.events[i].kind, want[i].kind);
      EXPECT_EQ(r.host.events[i].param, want[i].param);
      EXPECT_NEAR(r.host.events[i].value, want[i].value, 1e-9);
    }
    EXPECT_EQ(r.host.send_calls, 1u);  // the pattern and the arpeggiator mode in one send
    EXPECT_TRUE(r.host.sets().empty());
  }
}

}  // namespace
