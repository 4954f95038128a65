// The Zorvik panel frame with a fake host, a recording painter and scripted headless frames: the
// header's width thresholds, the body's choice of view at its height and width thresholds, the
// compact layout's two placements, the stepping buttons with wrap-around and from a name that is
// no factory preset, the meter's colour, floor, decay and once-only peak, the compact wave cards,
// the medium layout forcing the sequencer tab, the voice lamps and the panel without a tap.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/dsp/zorvik/presets.h"
#include "panels/zorvik/panel.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using ui::Shape;

// Everything that outlives a frame sits here: the host's values, the model, the view state and the
// meter's peak. The panel changes st and peak through references, so a test can read or set them
// between frames. Clicks come from the Gestures base.
struct Panel : zorvik_test::Gestures<Panel> {
  testing_host::FakeHost host{zorvik_test::rows()};
  model::Plugin model;
  zorvik::ZorvikUi st;
  float peak = 0.0f;
  testing_host::Rig rig{{1300, 760}};
  // The whole panel: the body with 10 points at each side, 52 above it and 10 below. The default
  // body of 1100 x 640 makes 1120 x 702, which fits the rig's 1300 x 760.
  ui::Rect rect;
  std::map<std::string, ui::Rect> exposed;

  // A panel whose body is w x h points.
  explicit Panel(float w = 1100, float h = 640) : rect{{0, 0}, {w + 20, h + 62}} {
    model.instance_id = "plugin";
    model.device_id = "zorvik";
    rig.record = true;
    // The tap is there from the start; a test that wants the panel without one resets this pointer
    // before its first frame.
    host.shown_tap = dsp::tap::FxTap::make(1, 64);
  }
  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false, bool shift = false) {
    // Without this, controls drawn by an earlier frame would still be listed, and the checks that
    // something is absent could not be relied on.
    exposed.clear();
    rig.frame(p, down, [&](const ui::Ui& base) {
      // The frame's Ui arrives const, so the exposer is set on a copy.
      ui::Ui u = base;
      // The lambda captures nothing; the panel reaches it through the void pointer passed beside
      // it.
      u.set_exposer([](void* to, std::string_view n, ui::Rect r) { static_cast<Panel*>(to)->exposed[std::string(n)] = r; },
                    this);
      zorvik::zorvik_panel(host, u, rect, "plugin", model, peak, st);
    }, false, shift);
  }
  // The name goes into the JSON text as it is, so it must not hold quotes or backslashes.
  void load(std::string_view name) { model.state = "{\"preset\":\"" + std::string(name) + "\"}"; }
  // Runs a frame first so that the rectangle fits the present state. That frame counts like any
  // other: it decays the meter and takes the tap's peak.
  ui::Vec2 at(const std::string& name) {
    frame();
    EXPECT_TRUE(exposed.count(name)) << name;
    return exposed[name].centre();
  }
  // The rectangles filled in colour c.
  std::vector<Shape> fills(ui::Color c) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::RectFilled))
      if (s.color == c) out.push_back(s);
    return out;
  }
  // The discs of colour c on the header's centre line.
  std::vector<Shape> discs(ui::Color c) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::CircleFilled))
      if (s.color == c && s.points[0].y == rect.min.y + 27) out.push_back(s);
    return out;
  }
};

TEST(ZorvikPanel, TheHeaderShowsCategoryAndVoicingFrom760AndTheAboutTextAbove1100) {
  const auto presets = dsp::zorvik::presets::all();
  ASSERT_FALSE(presets.empty());
  const struct {
    float w;
    bool category, about;
  } cases[] = {{759, false, false}, {760, true, false}, {1100, true, false}, {1101, true, true}};
  // These are body widths; the panel's rectangle is 20 points wider. Each limit is tried at its
  // last value on one side and its first on the other.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    Panel p(c.w, 380);
    p.load(presets[0].name);
    p.frame();
    std::string cat(presets[0].category);
    // toupper is defined for unsigned char values and EOF only, hence the cast before the call.
    for (char& ch : cat) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(p.rig.text_shape(cat) != nullptr, c.category);
    EXPECT_EQ(p.exposed.count("voicing") > 0, c.category);
    bool about = false;
    // The text on screen may be shortened, so its first ten characters are compared. Empty texts
    // are left out because every string starts with the empty one.
    for (const std::string& t : p.rig.texts()) about |= !t.empty() && presets[0].about.starts_with(t.substr(0, 10));
    EXPECT_EQ(about, c.about);
    EXPECT_NE(p.rig.text_shape("Z O R V I K"), nullptr);
    EXPECT_NE(p.rig.text_shape(std::string(presets[0].name)), nullptr);
  }
  Panel user(1200, 380);  // a user preset: no category
  user.load("My Own Bass");
  user.frame();
  // The preset's own name holds the word "Bass", which must not be taken for a category.
  EXPECT_EQ(user.rig.text_shape("BASS"), nullptr);
  EXPECT_NE(user.rig.text_shape("My Own Bass"), nullptr);
}

TEST(ZorvikPanel, TheBodyTakesTheFullMediumOrCompactLayoutAtItsThresholds) {
  using K = zorvik::BodyKind;
  // The full layout needs a body of at least 940 x 390, and the medium one takes over below that
  // down to a width of 900. Height does not rescue a narrow body: 899 x 500 is still compact. An
  // open browser takes the body even at a size that would fit the full layout.
  const struct {
    float w, h;
    bool browser;
    K kind;
  } cases[] = {{1100, 390, false, K::full},   {1100, 389, false, K::medium}, {900, 389, false, K::medium},
               {899, 389, false, K::compact}, {940, 390, false, K::full},    {939, 390, false, K::medium},
               {899, 500, false, K::compact}, {1100, 640, true, K::browser}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    // The rectangle starts at (10, 52), as in the panel, so using its far corner in place of its
    // width and height would fail these cases.
    EXPECT_EQ(zorvik::body_kind(c.browser, {{10, 52}, {10 + c.w, 52 + c.h}}), c.kind);
  }
  // Both are 800 wide; the heights of 360 and 359 lie on either side of the switch between the two
  // placements.
  const ui::Rect above{{10, 52}, {810, 412}}, beside{{10, 52}, {810, 411}};
  const zorvik::CompactLayout a = zorvik::compact_layout(above), b = zorvik::compact_layout(beside);
  EXPECT_FLOAT_EQ(a.filter.max.x, 810);  // H 360: the filter across, the strips below it
  // The filter takes 0.6 of the height, 0.6 * 360 = 216, followed by a gap of 8.
  EXPECT_FLOAT_EQ(a.osc_strip.min.y, 52 + 216 + 8);
  EXPECT_FLOAT_EQ(a.osc_strip.width(), 260);
  EXPECT_FLOAT_EQ(a.pattern_strip.min.x, a.osc_strip.max.x + 8);
  EXPECT_FLOAT_EQ(b.filter.max.y, 411);  // H 359: the filter beside the strips
  EXPECT_FLOAT_EQ(b.filter.width(), 0.56f * 800);
  EXPECT_FLOAT_EQ(b.osc_strip.min.x, b.filter.max.x + 8);
  // The gap comes off before the share is taken: (359 - 8) * 0.45 = 157.95 points.
  EXPECT_FLOAT_EQ(b.osc_strip.height(), (359 - 8) * 0.45f);
  EXPECT_FLOAT_EQ(b.pattern_strip.min.y, b.osc_strip.max.y + 8);
  // The side columns have fixed widths and the filter gets what remains: 1000 - 240 - 300 - 2 * 8
  // = 444, from x = 258 to 702.
  const zorvik::MediumLayout m = zorvik::medium_layout({{10, 52}, {1010, 400}});
  EXPECT_FLOAT_EQ(m.oscillators.width(), 240);
  EXPECT_FLOAT_EQ(m.pattern.width(), 300);
  EXPECT_FLOAT_EQ(m.pattern.max.x, 1010);
  EXPECT_FLOAT_EQ(m.filter.min.x, m.oscillators.max.x + 8);
  EXPECT_FLOAT_EQ(m.filter.max.x, m.pattern.min.x - 8);
}

TEST(ZorvikPanel, TheSteppingButtonsWrapAroundAndStartFromTheFirstPresetOtherwise) {
  const auto presets = dsp::zorvik::presets::all();
  ASSERT_GE(presets.size(), 2u);
  // The wrap-around cases below name the first and last presets outright, so a change to the
  // list's ends shows up here first.
  EXPECT_EQ(presets.front().name, "Rubber Funk");
  EXPECT_EQ(presets.back().name, "Sidestep Sub");
  // Button 0 steps back and button 1 forward. From a name that is not in the factory list, or from
  // no name, there is no place to step from, and both send the first preset.
  const struct {
    std::optional<std::string> loaded;
    size_t button;
    std::string sent;
  } cases[] = {{"Rubber Funk", 0, "Sidestep Sub"},
               {"Sidestep Sub", 1, "Rubber Funk"},
               {"Rubber Funk", 1, std::string(presets[1].name)},
               {"My Own Bass", 0, "Rubber Funk"},
               {"My Own Bass", 1, "Rubber Funk"},
               {std::nullopt, 0, "Rubber Funk"},
               {std::nullopt, 1, "Rubber Funk"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaded.value_or("Init") + " " + std::to_string(c.button));
    Panel p;
    if (c.loaded) p.load(*c.loaded);
    p.click(p.at("qw_step." + std::to_string(c.button)));
    // One click must send one command; the assertion also guards the index used below.
    ASSERT_EQ(p.host.command_log.size(), 1u);
    EXPECT_EQ(p.host.command_log[0].name, "zorvik_patch");
    EXPECT_EQ(p.host.command_log[0].args,
              (nlohmann::json{{"track", "plugin"}, {"preset", c.sent}, {"from", "panel"}}));
  }
  Panel p;
  p.frame();
  EXPECT_NE(p.rig.text_shape("Init"), nullptr);
  p.click(p.at("qw_preset"));
  EXPECT_TRUE(p.st.browser_open);
}

TEST(ZorvikPanel, TheMeterTurnsRedAbove0Point7StaysEmptyAtTheFloorAndDecaysOncePerFrame) {
  // The scale runs over 48 dB. 0.0000001 is -140 dB, far under the floor, and is held to an empty
  // meter, while 1.0 is 0 dB and fills it.
  EXPECT_FLOAT_EQ(zorvik::meter_fill(0.0000001f), 0.0f);
  EXPECT_FLOAT_EQ(zorvik::meter_fill(1.0f), 1.0f);
  EXPECT_EQ(zorvik::meter_colour(0.71f), palette::kZorvikRed);
  // 0.7 is about -3.1 dB, so u is about 0.935 and the colour comes to (247, 183, 88).
  const float u = (20 * std::log10(0.7f) + 48) / 48;  // 0.7 is not above 0.7: the ramp
  EXPECT_EQ(zorvik::meter_colour(0.7f), ui::Color::rgb(uint8_t(std::round(255 - 9 * u)), uint8_t(std::round(92 + 97 * u)),
                                                       uint8_t(std::round(53 + 37 * u))));
  EXPECT_EQ(zorvik::meter_colour(0.0000001f), palette::kZorvikOrange);
  EXPECT_EQ(zorvik::meter_colour(0.71f), palette::kZorvikRed);

  Panel p(1100, 380);
  // Word 1 carries the peak. The panel takes the value and writes zero back, so a peak is counted
  // once; if it stayed, the meter would be held at 0.9 and never fall.
  p.host.shown_tap->store(1, 0.9f);
  p.frame();
  EXPECT_FLOAT_EQ(p.peak, 0.9f);
  EXPECT_EQ(p.fills(palette::kZorvikRed).size(), 1u);
  EXPECT_FLOAT_EQ(p.host.shown_tap->load(1), 0.0f);  // read and cleared
  p.frame();
  // With the word now at zero the shown peak falls by the factor per frame, to 0.792.
  EXPECT_FLOAT_EQ(p.peak, 0.9f * 0.88f);  // seen once, then decaying
  p.peak = 0.0000001f;
  p.host.shown_tap->store(1, 0.0f);
  p.frame();
  // The meter's corner is 70 points left of the inner right margin, at y = 23. A filled part would
  // start at the same corner as the well, so any other colour found there means that the meter is
  // not empty.
  const float R = p.rect.max.x - 10;
  for (const Shape& s : p.rig.shapes_of(Shape::Kind::RectFilled))
    if (s.points[0].x == R - 70 && s.points[0].y == 23) EXPECT_EQ(s.color, palette::kZorvikWell);
}

TEST(ZorvikPanel, WithoutATapTheMeterDecaysTheCpuReadsZeroAndNoLampOrPlayheadLights) {
  // A body of 800 x 380 is compact. The sequencer is switched on below so that the absent playhead
  // is due to the missing tap and not to an idle pattern.
  Panel p(800, 380);
  p.host.shown_tap = nullptr;
  p.peak = 0.5f;
  p.host.values["seq_on"] = 1;
  p.frame();
  EXPECT_FLOAT_EQ(p.peak, 0.5f * 0.88f);
  EXPECT_NE(p.rig.text_shape("0.0%"), nullptr);
  EXPECT_TRUE(p.discs(palette::kZorvikLamp).empty());
  // Both voice lamps are still drawn, only unlit.
  EXPECT_EQ(p.discs(palette::kZorvikUnlit).size(), 2u);
  EXPECT_TRUE(p.fills(palette::kZorvikPlayhead).empty());
}

TEST(ZorvikPanel, WordFifteenLightsOneOrBothVoiceLampsAndTheCompactPlayheadFollowsWordFive) {
  for (float voices : {0.0f, 1.0f, 2.0f}) {
    SCOPED_TRACE(voices);
    Panel p(800, 380);
    p.host.shown_tap->store(15, voices);
    // Word 0 is the load as a fraction: 0.125 is shown as "12.5%".
    p.host.shown_tap->store(0, 0.125f);
    p.frame();
    const auto lit = p.discs(palette::kZorvikLamp);
    ASSERT_EQ(lit.size(), size_t(voices));
    if (voices == 1) {
      // With one voice the left lamp is the lit one, so the lamps fill from the left.
      const auto unlit = p.discs(palette::kZorvikUnlit);
      ASSERT_EQ(unlit.size(), 1u);
      EXPECT_LT(lit[0].points[0].x, unlit[0].points[0].x);  // the left one
    }
    EXPECT_NE(p.rig.text_shape("12.5%"), nullptr);
  }
  Panel p(800, 380);
  p.host.values["seq_on"] = 1;
  p.host.shown_tap->store(5, 3.0f);
  p.host.shown_tap->store(16, 1.0f);
  p.frame();
  EXPECT_EQ(p.fills(palette::kZorvikPlayhead).size(), 1u);
}

TEST(ZorvikPanel, TheCompactWaveCardsCycleTheirWaves) {
  // Each click goes to the next wave and from the last one back to 0. The last index differs
  // between cards: 5 on the third, 6 on the first.
  const struct {
    size_t card;
    std::string name;
    double wave, sent;
  } cases[] = {{2, "osc3_wave", 5, 0}, {0, "osc1_wave", 6, 0}, {1, "osc2_wave", 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel p(800, 380);
    p.host.values[c.name] = c.wave;
    p.click(p.at("qw_nw." + std::to_string(c.card)));
    ASSERT_FALSE(p.host.log.empty());
    // The value sent is the log's second entry, hence index 1 and not the front.
    EXPECT_EQ(p.host.log[1].name, c.name);
    EXPECT_EQ(p.host.log[1].value, c.sent);
  }
}

TEST(ZorvikPanel, TheMediumLayoutShowsTheSequencerTabWhileTheSequencerIsOn) {
  Panel p(1000, 380);
  p.host.values["seq_on"] = 1;
  p.frame();
  EXPECT_TRUE(p.st.pattern_tab);
  // Writing the state stands in for a click on the tab. The next frame sets it back, so the choice
  // does not hold in this layout while seq_on is 1.
  p.st.pattern_tab = false;  // the Arp tab picked
  p.frame();
  EXPECT_TRUE(p.st.pattern_tab);
  // The same size with the sequencer off keeps the Arp tab, which shows that seq_on makes the
  // switch and not the layout alone.
  Panel off(1000, 380);
  off.frame();
  EXPECT_FALSE(off.st.pattern_tab);
}

}  // namespace
