// The Zorvik full view with a fake host, a recording painter and scripted headless frames: the two
// bands' layout (and the filter's floor in a narrow body), the pattern view's wide switch taking
// effect on the next frame, the echo knobs dim but working while the tape is off, the mod wheel's
// drag, reset and rolling ridges, the faders' drag, reset and value text, the envelope meters, and
// every parameter the view names being a synth row.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "panels/zorvik/full.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using ui::Shape;

struct Full : zorvik_test::Gestures<Full> {
  zorvik_test::AskedHost host{zorvik_test::rows()};
  model::Plugin model;
  zorvik::ZorvikUi st;
  std::shared_ptr<dsp::tap::FxTap> tap;
  bool live = false;
  testing_host::Rig rig{{1420, 720}};
  ui::Rect body{{0, 0}, {1240, 690}};
  std::map<std::string, ui::Rect> exposed;

  Full() {
    model.instance_id = "plugin";
    rig.record = true;
  }
  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(p, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      u.set_exposer([](void* to, std::string_view n, ui::Rect r) { static_cast<Full*>(to)->exposed[std::string(n)] = r; },
                    this);
      zorvik::zorvik_full(host, u, body, model, st, tap.get(), live);
    }, false, shift);
  }
  ui::Rect content(ui::Rect r) const { return {{r.min.x + 10, r.min.y + 28}, {r.max.x - 10, r.max.y - 8}}; }
};

TEST(ZorvikFull, ABodyOf1240By690SplitsIntoItsTwoBands) {
  const ui::Rect body{{20, 40}, {1260, 730}};
  const zorvik::FullUpper u = zorvik::full_upper(body, false);
  EXPECT_NEAR(u.y1, 40 + 386.4f, 1e-3);
  struct Col {
    ui::Rect r;
    float left, width;
  };
  for (const Col& c : {Col{u.control, 20, 128}, Col{u.oscillators, 156, 310}, Col{u.mixer, 474, 150},
                       Col{u.filter, 632, 470}, Col{u.output, 1110, 150}}) {
    EXPECT_NEAR(c.r.min.x, c.left, 1e-3);
    EXPECT_NEAR(c.r.width(), c.width, 1e-3);
    EXPECT_FLOAT_EQ(c.r.min.y, 40);
    EXPECT_FLOAT_EQ(c.r.max.y, u.y1);
  }
  EXPECT_NEAR(u.output.max.x, body.max.x, 1e-3);  // the columns fill the width exactly
  const zorvik::FullLower l = zorvik::full_lower(body, u.y1, false);
  ASSERT_TRUE(l.modulation);
  EXPECT_NEAR(l.envelopes.width(), 396.8f, 1e-3);
  EXPECT_NEAR(l.modulation->width(), 334.8f, 1e-3);
  EXPECT_NEAR(l.pattern.width(), 492.4f, 1e-3);
  EXPECT_NEAR(l.modulation->min.x, l.envelopes.max.x + 8, 1e-3);
  EXPECT_NEAR(l.envelopes.min.y, u.y1 + 8, 1e-3);
  EXPECT_FLOAT_EQ(l.pattern.max.y, 730);

  const zorvik::FullLower wide = zorvik::full_lower(body, zorvik::full_upper(body, true).y1, true);
  EXPECT_FALSE(wide.modulation);
  EXPECT_NEAR(zorvik::full_upper(body, true).y1, 40 + 303.6f, 1e-3);
  EXPECT_NEAR(wide.envelopes.width(), 372, 1e-3);
  EXPECT_NEAR(wide.pattern.width(), 1240 - 372 - 8, 1e-3);
}

TEST(ZorvikFull, ANarrowBodyNarrowsTheOscillatorsThenKeepsTheFilterAtItsFloor) {
  // From 940 (the narrowest full view) the five columns end inside the body.
  const zorvik::FullUpper at = zorvik::full_upper({{0, 0}, {940, 600}}, false);
  EXPECT_FLOAT_EQ(at.filter.width(), 240);
  EXPECT_FLOAT_EQ(at.oscillators.width(), 240);
  EXPECT_FLOAT_EQ(at.output.max.x, 940);
  const zorvik::FullUpper mid = zorvik::full_upper({{0, 0}, {1000, 600}}, false);
  EXPECT_FLOAT_EQ(mid.oscillators.width(), 300);
  EXPECT_FLOAT_EQ(mid.filter.width(), 240);
  EXPECT_FLOAT_EQ(mid.output.max.x, 1000);
  // Narrower than that (a body the editor hands the medium layout) the filter keeps its floor.
  const zorvik::FullUpper u = zorvik::full_upper({{0, 0}, {900, 600}}, false);
  EXPECT_FLOAT_EQ(u.filter.width(), 240);
  EXPECT_FLOAT_EQ(u.oscillators.width(), 240);
  EXPECT_FLOAT_EQ(u.output.width(), 150);
}

TEST(ZorvikFull, TheWideSwitchOfThePatternViewTakesTheModulationCardAwayFromTheNextFrame) {
  Full f;
  f.body = {{0, 0}, {1400, 690}};  // the pattern view is 558 wide: its Sequencer tab has WIDE
  f.st.pattern_tab = true;
  f.frame();
  ASSERT_TRUE(f.rig.text_shape("MODULATION"));
  ASSERT_TRUE(f.exposed.count("qw_focus"));
  const ui::Vec2 wide = f.exposed["qw_focus"].centre();
  f.frame(wide);
  f.frame(wide, true);
  f.frame(wide);  // the release: the pattern view flips the switch after the bands were laid out
  EXPECT_TRUE(f.st.seq_wide);
  EXPECT_TRUE(f.rig.text_shape("MODULATION"));
  f.frame();
  EXPECT_FALSE(f.rig.text_shape("MODULATION"));
  const ui::Rect envelopes = zorvik::full_lower(f.body, zorvik::full_upper(f.body, true).y1, true).envelopes;
  EXPECT_FLOAT_EQ(f.exposed["fenv_loop"].max.x, envelopes.max.x - 10);
  EXPECT_FLOAT_EQ(envelopes.min.y, 0.44f * 690 + 8);
}

TEST(ZorvikFull, WithTheTapeOffTheEchoKnobsDrawDimButStillDragAndSend) {
  Full f;
  f.host.values["delay_on"] = 0;
  f.frame();
  const ui::Rect echo = f.exposed["delay_mix"];
  size_t dim_tips = 0;
  for (const Shape& s : f.rig.shapes_of(Shape::Kind::CircleFilled))
    dim_tips += s.color == palette::kZorvikDim && echo.contains(s.points[0]);
  EXPECT_EQ(dim_tips, 1u);  // the pointer's tip dot
  f.drag(echo.centre(), {0, -34});
  EXPECT_NEAR(f.host.values["delay_mix"], 0.42, 1e-9);  // 0.22 + 34 / 170
  EXPECT_EQ(f.host.log.front(), (Event{Event::Begin, "delay_mix"}));
  EXPECT_EQ(f.host.log.back(), (Event{Event::End, "delay_mix"}));

  Full on;
  on.host.values["delay_on"] = 1;
  on.frame();
  size_t amber = 0;
  for (const Shape& s : on.rig.shapes_of(Shape::Kind::CircleFilled))
    amber += s.color == palette::kZorvikAmber && on.exposed["delay_feedback"].contains(s.points[0]);
  EXPECT_EQ(amber, 1u);
}

TEST(ZorvikFull, TheModWheelDragsUpOverItsHeightResetsToZeroAndRollsItsRidges) {
  Full f;
  f.host.values["modwheel"] = 0;
  f.frame();
  const ui::Rect strip = f.exposed["modwheel"];
  const zorvik::WheelLayout l = zorvik::wheel_layout(f.content(zorvik::full_upper(f.body, false).control));
  EXPECT_EQ(strip.min, l.strip.min);
  EXPECT_FLOAT_EQ(strip.height(), 155.4f);  // 378.4 - 161 - 62
  f.drag({strip.centre().x, strip.max.y - 2}, {0, -strip.height()});
  double last = -1;
  for (const Event& e : f.host.log)
    if (e.kind == Event::Value) {
      EXPECT_EQ(e.name, "modwheel");
      EXPECT_GT(e.value, last);
      last = e.value;
    }
  EXPECT_DOUBLE_EQ(f.host.values["modwheel"], 1.0);

  f.host.log.clear();
  for (int i = 0; i < 40; ++i) f.frame(strip.centre());  // past the double-click time
  f.double_click(strip.centre());
  EXPECT_EQ(f.host.log, (std::vector<Event>{{Event::Begin, "modwheel"}, {Event::Value, "modwheel", 0}, {Event::End, "modwheel"}}));

  // A third of the range moves every ridge to the place of the next.
  for (int i = 0; i < 13; ++i) {
    EXPECT_NEAR(zorvik::ridge_place(1.0 / 3 - 1e-9, i), zorvik::ridge_place(0, i + 1), 1e-6);
    EXPECT_NEAR(zorvik::ridge_place(0.1, i) - zorvik::ridge_place(0, i), 0.3 / 14, 1e-6);
  }
  EXPECT_EQ(zorvik::ridge_colour(0.5f), ui::Color::rgb(90, 74, 63));  // brightest in the middle
  EXPECT_EQ(zorvik::ridge_colour(0), ui::Color::rgb(32, 26, 22));
}

TEST(ZorvikFull, ADoubleClickOnAFaderSendsItsRowsDefault) {
  struct Case {
    std::string name;
    double from, want;
  };
  for (const Case& c : {Case{"mix_sub", 0, 0}, Case{"mix_osc1", 0.3, 0.8}}) {
    Full f;
    f.host.values[c.name] = c.from;
    f.frame();
    f.double_click(f.exposed[c.name].centre());
    EXPECT_EQ(f.host.log, (std::vector<Event>{{Event::Begin, c.name}, {Event::Value, c.name, c.want}, {Event::End, c.name}}))
        << c.name;
  }
}

TEST(ZorvikFull, AFaderDragsAcrossItsWidthAndShowsWholePercents) {
  Full f;
  f.host.values["mix_noise"] = 0;
  f.host.values["feedback"] = 0.57;
  f.frame();
  EXPECT_TRUE(f.rig.text_shape("57"));
  const ui::Rect fader = f.exposed["mix_noise"];
  f.drag({fader.min.x + 1, fader.centre().y}, {fader.width() * 0.4f, 0}, true);  // Shift: a quarter of 0.4
  EXPECT_DOUBLE_EQ(f.host.values["mix_noise"], 0.1);
  f.drag({fader.min.x + 1, fader.centre().y}, {fader.width(), 0});
  EXPECT_DOUBLE_EQ(f.host.values["mix_noise"], 1.0);
  EXPECT_EQ(zorvik::fader_text(0.57), "57");
  EXPECT_EQ(zorvik::fader_text(0.125), "13");
  EXPECT_EQ(zorvik::fader_text(1), "100");
}

TEST(ZorvikFull, TheEnvelopeMetersAreEmptyWithoutATapAndFollowWordsTwoAndThree) {
  Full f;
  const ui::Rect c = f.content(zorvik::full_upper(f.body, false).output);
  const float track_left = c.min.x + 54, track_w = c.max.x - 8 - track_left;
  auto bars = [&] {
    std::vector<Shape> out;
    for (const Shape& s : f.rig.shapes_of(Shape::Kind::RectFilled))
      if (s.points[0].x == track_left && s.points[1].y - s.points[0].y == 6 &&
          (s.color == palette::kZorvikBright || s.color == palette::kZorvikOrange))
        out.push_back(s);
    return out;
  };
  f.frame();
  EXPECT_TRUE(bars().empty());
  f.tap = dsp::tap::FxTap::make(1, 64);
  f.tap->store(2, 0.5f);
  f.tap->store(3, 1.5f);
  f.frame();
  const std::vector<Shape> b = bars();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].color, palette::kZorvikBright);  // AMP
  EXPECT_FLOAT_EQ(b[0].points[1].x - track_left, track_w / 2);
  EXPECT_EQ(b[1].color, palette::kZorvikOrange);  // FILTER, held to the track
  EXPECT_FLOAT_EQ(b[1].points[1].x - track_left, track_w);
}

TEST(ZorvikFull, EveryParameterTheViewNamesIsASynthRow) {
  for (const bool wide : {false, true}) {
    Full f;
    f.tap = dsp::tap::FxTap::make(1, 64);
    f.live = true;
    f.st.seq_wide = wide;
    f.st.pattern_tab = wide;
    f.frame();
    std::set<std::string> named(f.host.asked.begin(), f.host.asked.end());
    for (const auto& [n, r] : f.exposed)
      if (n.rfind("qw_", 0) != 0) named.insert(n);
    for (const std::string& n : named) EXPECT_TRUE(zorvik::spec(n)) << n;
    for (const char* n : {"glide_ms", "glide_mode", "glide_curve", "modwheel", "bend_range", "age", "priority",
                          "env_trigger", "mix_osc1", "mix_osc2", "mix_osc3", "mix_sub", "mix_noise", "feedback",
                          "sub_octave", "sub_wave", "noise_type", "out_drive", "level_db", "delay_on", "spring_on",
                          "delay_mix", "delay_feedback"})
      EXPECT_TRUE(f.exposed.count(n)) << n;
    // The spring's knobs only where the OUTPUT card has room: not in the wide layout's shorter
    // upper band (its knob line at 208 + 20 is not above 295.6 - 70).
    for (const char* n : {"spring_mix", "spring_decay"}) EXPECT_EQ(f.exposed.count(n), wide ? 0u : 1u) << n;
  }
}

}  // namespace
