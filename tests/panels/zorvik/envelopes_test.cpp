// The envelope card with a fake host, a recording painter and scripted headless frames: the
// cube-root time axis and the curve's points, the handles' drags (a time by a tenth of the width,
// with Shift a quarter; decay and sustain in one movement as two gestures), the double-click
// reset, the text column, the LOOP lamp's height rule and the fill and tick of the live level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "panels/zorvik/envelopes.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using ui::Shape;

struct Env : zorvik_test::Gestures<Env> {
  FakeHost host{zorvik_test::rows()};
  model::Plugin model;
  std::shared_ptr<dsp::tap::FxTap> tap;
  testing_host::Rig rig{{420, 320}};
  ui::Rect rect{{0, 0}, {400, 300}};
  std::set<std::string> exposed;

  Env() {
    model.instance_id = "plugin";
    rig.record = true;
  }
  ui::Rect content() const { return {{rect.min.x + 10, rect.min.y + 28}, {rect.max.x - 10, rect.max.y - 8}}; }
  zorvik::EnvLayout layout(size_t i) const { return zorvik::env_layout(content(), i); }
  zorvik::EnvCurve curve(size_t i) const {
    const zorvik::EnvRow& r = zorvik::kEnvRows[i];
    return zorvik::env_curve(layout(i), host.model(r.attack), host.model(r.decay), host.model(r.sustain),
                             host.model(r.release));
  }
  void frame(std::optional<ui::Vec2> p = std::nullopt, bool down = false, bool shift = false) {
    rig.frame(p, down, [&](const ui::Ui& base) {
      ui::Ui u = base;
      u.set_exposer([](void* to, std::string_view n, ui::Rect) { static_cast<Env*>(to)->exposed.emplace(n); }, this);
      zorvik::qw_envelopes(host, u, rect, model, tap.get());
    }, false, shift);
  }
  // The fill strips, in drawing order (filter row first).
  std::vector<Shape> fills() const { return rig.shapes_of(Shape::Kind::Mesh); }
};

TEST(ZorvikEnvelopes, ATimeHandleDraggedATenthOfTheWidthWhileTheCurveIsOneUnitGivesTenMs) {
  // Attack 0, decay 0.3 units, release 0.35 units: with the sustain's 0.35 the curve is 1 unit.
  // The card is 406 wide, so the plot is 300.
  for (bool shift : {false, true}) {
    Env e;
    e.rect = {{0, 0}, {406, 300}};
    e.host.values["fenv_attack_ms"] = 0;
    e.host.values["fenv_decay_ms"] = 270;
    e.host.values["fenv_release_ms"] = 428.75;
    const zorvik::EnvLayout l = e.layout(0);
    const zorvik::EnvCurve c = e.curve(0);
    EXPECT_NEAR(c.units, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(c.handles[0].x, l.x0);  // no attack: the left edge, at level 1
    EXPECT_FLOAT_EQ(c.handles[0].y, l.ytop);
    e.frame();
    bool drawn = false;
    for (const Shape& s : e.rig.shapes_of(Shape::Kind::CircleFilled))
      drawn = drawn || (s.radius == 4.5f && s.points[0] == c.handles[0] && s.color == palette::kZorvikOrange);
    EXPECT_TRUE(drawn);

    e.drag(c.handles[0], {l.W / 10, 0}, shift);
    // Shift: a quarter of the travel, 0.025 units = 0.156 ms, quantised to 0.2 ms.
    EXPECT_DOUBLE_EQ(e.host.values["fenv_attack_ms"], shift ? 0.2 : 10.0);
    ASSERT_GE(e.host.log.size(), 3u);
    EXPECT_EQ(e.host.log.front(), (Event{Event::Begin, "fenv_attack_ms"}));
    EXPECT_EQ(e.host.log.back(), (Event{Event::End, "fenv_attack_ms"}));
    for (const Event& ev : e.host.log) {
      EXPECT_EQ(ev.name, "fenv_attack_ms");
      if (ev.kind == Event::Value) {
        EXPECT_EQ(ev.gesture, e.host.log[1].gesture);
      }
    }
  }
}

TEST(ZorvikEnvelopes, AllTimesAtTenSecondsGiveEachSegmentAThirdOf335) {
  Env e;
  for (const char* n : {"aenv_attack_ms", "aenv_decay_ms", "aenv_release_ms"}) e.host.values[n] = 10000;
  const zorvik::EnvLayout l = e.layout(1);
  const zorvik::EnvCurve c = e.curve(1);
  EXPECT_NEAR(c.units, 3.35f, 1e-6);
  const float seg = l.W / 3.35f;
  EXPECT_NEAR(c.handles[0].x, l.x0 + seg, 1e-3);
  EXPECT_NEAR(c.handles[1].x, l.x0 + 2 * seg, 1e-3);
  EXPECT_NEAR(c.points[37].x, l.x0 + 2 * seg + 0.35f * seg, 1e-3);  // the sustain's end
  EXPECT_NEAR(c.handles[2].x, l.x0 + 3 * seg + 0.35f * seg, 1e-3);
  EXPECT_FLOAT_EQ(c.handles[2].x, l.x0 + l.W);
  EXPECT_NEAR(c.points[16].y, l.ytop, 0.02);  // the attack's end reaches level 1
}

TEST(ZorvikEnvelopes, SustainZeroLaysTheDecaysEndAndTheReleaseOnTheBaseline) {
  Env e;
  e.host.values["fenv_sustain"] = 0;
  e.frame();
  const zorvik::EnvLayout l = e.layout(0);
  const zorvik::EnvCurve c = e.curve(0);
  EXPECT_FLOAT_EQ(c.handles[1].y, l.ybot);
  for (size_t k = 37; k < zorvik::kEnvPoints; ++k) EXPECT_FLOAT_EQ(c.points[k].y, l.ybot) << k;
  EXPECT_TRUE(e.rig.text_shape("S 0%"));
  EXPECT_TRUE(e.rig.text_shape("S 100%"));  // the amp row's default
}

TEST(ZorvikEnvelopes, DraggingTheDecayHandleDiagonallyMovesDecayAndSustainAsTwoGestures) {
  Env e;
  e.host.values["aenv_sustain"] = 0.5;
  const zorvik::EnvLayout l = e.layout(1);
  const zorvik::EnvCurve c = e.curve(1);
  const double d0 = e.host.values["aenv_decay_ms"];
  e.drag(c.handles[1], {l.W / 10, -l.H / 4});
  EXPECT_GT(e.host.values["aenv_decay_ms"], d0);
  EXPECT_DOUBLE_EQ(e.host.values["aenv_sustain"], 0.75);
  std::set<std::string> begins, ends;
  std::map<std::string, std::set<std::string>> gestures;
  for (const Event& ev : e.host.log) {
    if (ev.kind == Event::Begin) begins.insert(ev.name);
    if (ev.kind == Event::End) ends.insert(ev.name);
    if (ev.kind == Event::Value) gestures[ev.name].insert(ev.gesture.value_or(""));
  }
  const std::set<std::string> both{"aenv_decay_ms", "aenv_sustain"};
  EXPECT_EQ(begins, both);
  EXPECT_EQ(ends, both);
  ASSERT_EQ(gestures["aenv_decay_ms"].size(), 1u);
  ASSERT_EQ(gestures["aenv_sustain"].size(), 1u);
  EXPECT_NE(*gestures["aenv_decay_ms"].begin(), *gestures["aenv_sustain"].begin());
  EXPECT_EQ(gestures["aenv_sustain"].begin()->rfind("ui-", 0), 0u);
}

TEST(ZorvikEnvelopes, ADoubleClickOnAHandleSendsItsTimesDefaultWithoutAGesture) {
  Env e;
  e.host.values["fenv_release_ms"] = 1500;
  const ui::Vec2 at = e.curve(0).handles[2];
  e.double_click(at);
  EXPECT_EQ(e.host.log, (std::vector<Event>{{Event::Begin, "fenv_release_ms"}, {Event::Value, "fenv_release_ms", 220},
                                            {Event::End, "fenv_release_ms"}}));
  // Hovered, the handle grows white and shows its value.
  bool white = false;
  for (const Shape& s : e.rig.shapes_of(Shape::Kind::CircleFilled))
    white = white || (s.radius == 6.5f && s.points[0] == e.curve(0).handles[2] && s.color == palette::kWhite);
  EXPECT_TRUE(white);
  EXPECT_TRUE(e.rig.text_shape("220 ms"));
}

TEST(ZorvikEnvelopes, TheAmpRowsDefaultsFillTheTextColumn) {
  Env e;
  e.frame();
  const std::vector<std::string> t = e.rig.texts();
  const std::vector<std::string> amp{"A 1.0 ms", "D 300 ms", "S 100%", "R 110 ms"};
  const auto at = std::search(t.begin(), t.end(), amp.begin(), amp.end());
  ASSERT_NE(at, t.end());
  const zorvik::EnvLayout l = e.layout(1);
  const Shape* d = e.rig.text_shape("D 300 ms");
  EXPECT_NEAR(d->points[0].x, e.content().max.x - 64, 1e-4);
  EXPECT_LT(d->points[0].y, l.top + 21);
  EXPECT_GT(d->points[0].y + d->size, l.top + 21);
  EXPECT_TRUE(e.rig.text_shape("D 320 ms"));  // the filter row's
}

TEST(ZorvikEnvelopes, ARowEightyPointsHighOrLessHasNoLoopLamp) {
  struct Case {
    float height;
    bool lamp;
  };
  // Rows are (height - 36 - 8) / 2 high.
  for (const Case& c : {Case{204, false}, Case{206, true}, Case{300, true}}) {
    Env e;
    e.rect = {{0, 0}, {400, c.height}};
    e.frame();
    EXPECT_EQ(e.exposed.count("fenv_loop") > 0, c.lamp) << c.height;
    EXPECT_EQ(e.exposed.count("aenv_loop") > 0, c.lamp) << c.height;
    EXPECT_EQ(e.rig.text_shape("LOOP") != nullptr, c.lamp) << c.height;
  }
}

TEST(ZorvikEnvelopes, WithoutATapTheFillRestsAt22PercentAndNoTickIsDrawn) {
  Env e;
  e.frame();
  ASSERT_EQ(e.fills().size(), 2u);
  EXPECT_EQ(e.fills()[0].colors.front(), zorvik::alpha(palette::kZorvikOrange, 0.22f));
  EXPECT_EQ(e.fills()[0].colors.front().a, 56);
  EXPECT_EQ(e.fills()[0].colors[1], ui::at_opacity(palette::kZorvikOrange, 5));
  for (const Shape& s : e.rig.shapes_of(Shape::Kind::Line)) EXPECT_NE(s.width, 3.0f);

  // The filter envelope sounding at half level: its fill brightens and its tick rides at half
  // height; the amp row stays at rest.
  e.tap = dsp::tap::FxTap::make(1, 64);
  e.tap->store(3, 0.5f);
  e.frame();
  EXPECT_EQ(e.fills()[0].colors.front(), zorvik::alpha(palette::kZorvikOrange, 0.37f));
  EXPECT_EQ(e.fills()[1].colors.front(), zorvik::alpha(palette::kZorvikAmber, 0.22f));
  const zorvik::EnvLayout l = e.layout(0);
  std::vector<Shape> ticks;
  for (const Shape& s : e.rig.shapes_of(Shape::Kind::Line))
    if (s.width == 3.0f) ticks.push_back(s);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_FLOAT_EQ(ticks[0].points[0].x, e.content().min.x + 2);
  EXPECT_FLOAT_EQ(ticks[0].points[1].x, e.content().min.x + 6);
  EXPECT_FLOAT_EQ(ticks[0].points[0].y, l.ybot - l.H * 0.5f);
  EXPECT_EQ(ticks[0].color, palette::kZorvikOrange);
}

}  // namespace
