// The chorus panel against a recording painter, a fake host over the device's rows and a fake
// tap: the millisecond axis (with the depth too small to reach a step), the head's cycle and
// pitch swing, the two voices with their floor, the dots at the live phase and the knobs.
#include "panels/fx/dynamics/chorus_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::Event;
using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;
namespace dyn = fx::dynamics;

// The fixture owns the tap and hands the panel a raw pointer, so a null tap here is the case of a
// panel without one. The live flag is passed separately.
struct Panel {
  FakeHost host{[] {
    const dsp::BuiltinInfo* info = dsp::builtin_info("chorus");
    return std::vector<dsp::ParamSpec>(info->params.begin(), info->params.end());
  }()};
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "chorus";
    return m;
  }();
  std::shared_ptr<dsp::tap::FxTap> tap;
  bool live = true;
  Rig rig{{900, 520}};
  ui::Rect rect{{0, 0}, {820, 480}};
  Panel() { rig.record = true; }

  void set(std::string_view name, double v) { host.values[std::string(name)] = v; }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    rig.frame(at, down, [&](const ui::Ui& u) { dyn::chorus_panel(host, live, u, rect, model, tap.get()); });
  }
  ui::Rect graph() const {
    ui::Recorder scratch;
    return dyn::frame(scratch, rect, 1).graph;
  }
  // Repeats the panel's margins by hand. The expected places of the voices and dots are computed
  // from this rectangle, so a change to the panel's margins has to be made here too.
  ui::Rect plot() const {
    const ui::Rect g = graph();
    return {{g.min.x + 52, g.min.y + 34}, {g.max.x - 12, g.max.y - 14}};
  }
  // The display's polylines (drawn clipped to it) of one colour.
  std::vector<Shape> polylines(ui::Color c) const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Polyline))
      if (s.color == c && s.clip == graph().inset(1)) out.push_back(s);
    return out;
  }
  // The voice dots' rings.
  std::vector<Shape> rings() const {
    std::vector<Shape> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Circle))
      if (s.clip == graph().inset(1)) out.push_back(s);
    return out;
  }
  // The grid labels, top of the list first as drawn (lowest value first).
  std::vector<std::string> labels() const {
    // The limit of 10 points from the graph's left edge keeps out other texts in milliseconds,
    // such as a knob's value. A bare " ms" is three characters long and is dropped by the length
    // test.
    std::vector<std::string> out;
    for (const Shape& s : rig.shapes_of(Shape::Kind::Text))
      if (s.text.size() > 3 && s.text.ends_with(" ms") && s.points[0].x < graph().min.x + 10) out.push_back(s.text);
    return out;
  }
};

TEST(FxChorusPanel, TheAxisStepsAndEnds) {
  struct Case {
    double delay, depth;
    double step, lo, hi;
  };
  // Both ends are whole steps and the axis stops at zero: delay 5 with depth 10 would swing down
  // to -5, yet lo is 0. With depth 0 it still spans one step, which keeps hi - lo from being zero
  // where positions are divided by it.
  const Case cases[] = {
      {10, 1, 0.5, 8.5, 11},  {5, 10, 5, 0, 15},   {12, 3, 1, 7, 16},    {40, 10, 5, 25, 50},
      {20, 30, 10, 0, 60},    // past 5 ms steps: 10
      {12, 0, 0.5, 12, 12.5}, // depth 0: one step of axis, not none
      {10.3, 0.1, 0.5, 10, 10.5},
  };
  for (const Case& c : cases) {
    const dyn::ChorusAxis a = dyn::chorus_axis(c.delay, c.depth);
    EXPECT_DOUBLE_EQ(a.step, c.step) << c.delay << " " << c.depth;
    EXPECT_DOUBLE_EQ(a.lo, c.lo) << c.delay << " " << c.depth;
    EXPECT_DOUBLE_EQ(a.hi, c.hi) << c.delay << " " << c.depth;
  }
}

TEST(FxChorusPanel, TheHeadGivesTheCycleAndThePitchSwing) {
  struct Case {
    double rate, depth, feedback;
    const char* text;
  };
  // The cycle is 1 / rate, with a rate of 0 taken as 0.01 Hz, hence 100 s. The swing matches the
  // steepest slope of the delay: at 0.5 Hz and 2 ms, 2 * pi * 0.5 * 0.002 = 0.00628, and 1200 *
  // log2(1.00628) = 10.8, shown as 11. The literals are split after \xB1 because a hex escape
  // would swallow the digits that follow.
  const Case cases[] = {
      {0.5, 2, 0, "2.00 s per cycle   \xC2\xB1" "11 cents"},
      {0.5, 2, 0.3, "2.00 s per cycle   \xC2\xB1" "11 cents   feedback on"},
      {0.5, 2, 0.01, "2.00 s per cycle   \xC2\xB1" "11 cents"},
      {0, 2, 0, "100.00 s per cycle   \xC2\xB1" "0 cents"},
      {0.8, 3, 0, "1.25 s per cycle   \xC2\xB1" "26 cents"},
  };
  for (const Case& c : cases) EXPECT_EQ(dyn::chorus_subtitle(c.rate, c.depth, c.feedback), c.text);
  Panel pn;
  pn.set("rate_hz", 0.5);
  pn.set("depth_ms", 2);
  pn.set("feedback", 0.3);
  pn.frame();
  EXPECT_NE(pn.rig.text_shape("2.00 s per cycle   \xC2\xB1" "11 cents   feedback on"), nullptr);
  EXPECT_NE(pn.rig.text_shape("DELAY TIME"), nullptr);
  for (const char* t : {"RATE", "DEPTH", "DELAY", "FEEDBACK", "MIX"}) EXPECT_NE(pn.rig.text_shape(t), nullptr) << t;
}

TEST(FxChorusPanel, TheVoicesOnTheGrid) {
  Panel pn;
  pn.set("delay_ms", 10);
  pn.set("depth_ms", 1);
  pn.frame();
  EXPECT_EQ(pn.labels(), (std::vector<std::string>{"8.5 ms", "9.0 ms", "9.5 ms", "10.0 ms", "10.5 ms", "11.0 ms"}));
  const ui::Rect pl = pn.plot();
  const std::vector<Shape> left = pn.polylines(palette::kChorusAccent), right = pn.polylines(palette::kRight);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(right.size(), 1u);
  const size_t n = size_t(pl.width() / 2) + 1;
  EXPECT_EQ(left[0].points.size(), n);
  EXPECT_FLOAT_EQ(left[0].width, 2.0f);
  EXPECT_FLOAT_EQ(right[0].width, 1.5f);
  // Screen y grows downwards, so the highest point of a line is the one with the smallest y.
  auto top = [](const Shape& s) {
    float y = 1e9f;
    for (const ui::Vec2& p : s.points) y = std::min(y, p.y);
    return y;
  };
  EXPECT_NEAR(top(left[0]), pl.min.y, 0.05);  // the peaks at 11 ms touch the top
  EXPECT_NEAR(top(right[0]), pl.min.y, 0.05);
  // The right voice runs a quarter cycle ahead: it starts at its peak.
  EXPECT_NEAR(right[0].points.front().y, pl.min.y, 1e-3);
  // The left voice starts at the plain delay of 10 ms, (10 - 8.5) / (11 - 8.5) = 0.6 of the height
  // above the base.
  EXPECT_NEAR(left[0].points.front().y, pl.max.y - pl.height() * 1.5f / 2.5f, 1e-3);

  // Short delay, deep: the voices floor at 0.5 ms.
  pn.set("delay_ms", 1);
  pn.set("depth_ms", 10);
  pn.frame();
  const dyn::ChorusAxis ax = dyn::chorus_axis(1, 10);
  // With delay 1 and depth 10 the swing would run down to -9 ms. The lowest point on screen has
  // the largest y, so the maximum over the points is compared with the place of 0.5 ms on the
  // axis.
  const float floor = pl.max.y - pl.height() * float((0.5 - ax.lo) / (ax.hi - ax.lo));
  float low = -1e9f;
  const std::vector<Shape> deep = pn.polylines(palette::kChorusAccent);
  ASSERT_EQ(deep.size(), 1u);
  for (const ui::Vec2& p : deep[0].points) low = std::max(low, p.y);
  EXPECT_FLOAT_EQ(low, floor);

  // No depth: every shape is a number and the voices lie on the base line.
  pn.set("depth_ms", 0);
  pn.set("delay_ms", 12);
  pn.frame();
  // The axis now runs from 12 to 12.5 ms, so a constant 12 ms sits exactly on its lower end. The
  // whole recording is checked, as dividing by an empty span would leave NaN or infinity in the
  // points.
  for (const Shape& s : pn.rig.rec.shapes())
    for (const ui::Vec2& p : s.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  const std::vector<Shape> still = pn.polylines(palette::kChorusAccent);
  ASSERT_EQ(still.size(), 1u);
  for (const ui::Vec2& p : still[0].points) EXPECT_FLOAT_EQ(p.y, pl.max.y);
}

TEST(FxChorusPanel, TheDotsStandAtTheLivePhase) {
  Panel pn;
  pn.set("delay_ms", 12);
  pn.set("depth_ms", 3);
  const ui::Rect pl = pn.plot();
  const dyn::ChorusAxis ax = dyn::chorus_axis(12, 3);
  auto y = [&](double v) { return pl.max.y - pl.height() * float((v - ax.lo) / (ax.hi - ax.lo)); };
  struct Case {
    bool tap, live;
    float phase;
    double shown;  // the phase the dots stand at
  };
  // Without a tap, or with live false, the dots rest at phase 0. A phase outside 0 to 1 wraps:
  // 1.25 becomes 0.25, and -0.25 becomes 0.75, which a plain truncation would leave negative.
  for (const Case& c : {Case{false, true, 0.3f, 0.0}, Case{true, false, 0.3f, 0.0}, Case{true, true, 0.3f, 0.3},
                        Case{true, true, 1.25f, 0.25}, Case{true, true, -0.25f, 0.75}}) {
    SCOPED_TRACE(testing::Message() << c.tap << c.live << " " << c.phase);
    pn.tap = c.tap ? dsp::tap::FxTap::make(0, 16) : nullptr;
    if (pn.tap) pn.tap->store(0, c.phase);
    pn.live = c.live;
    pn.frame();
    const std::vector<Shape> rings = pn.rings();
    ASSERT_EQ(rings.size(), 2u);
    // The plot spans two cycles, so the phase is halved: 0.3 stands at 0.15 of the width. Both
    // dots share this x, and the quarter-cycle lead shows in their heights.
    const float x = pl.min.x + float(c.shown / 2) * pl.width();
    EXPECT_NEAR(rings[0].points[0].x, x, 1e-3);
    EXPECT_NEAR(rings[1].points[0].x, x, 1e-3);
    EXPECT_EQ(rings[0].color, palette::kChorusAccent);
    EXPECT_EQ(rings[1].color, palette::kRight);
    EXPECT_NEAR(rings[0].points[0].y, y(dyn::voice_ms(12, 3, c.shown, 0)), 1e-3);
    EXPECT_NEAR(rings[1].points[0].y, y(dyn::voice_ms(12, 3, c.shown, 0.25)), 1e-3);
    EXPECT_FLOAT_EQ(rings[0].radius, 4.5f);
  }
}

TEST(FxChorusPanel, AKnobDragIsOneGesture) {
  Panel pn;
  ui::Recorder scratch;
  const dyn::FrameLayout f = dyn::frame(scratch, pn.rect, 1);
  // The five knobs stand in equal columns about the strip's middle. DEPTH is the second, so its
  // centre is one column to the left of the middle.
  const float p = std::min(f.strip.width() / 5, f.knob + 62);
  const ui::Vec2 depth{(f.strip.min.x + f.strip.max.x) / 2 - p, f.strip.min.y + f.knob / 2 + 10};
  Rig::drag(depth, -400, false, [&](std::optional<ui::Vec2> at, bool down, bool) { pn.frame(at, down); });
  ASSERT_GE(pn.host.log.size(), 3u);
  EXPECT_EQ(pn.host.log.front(), (Event{Event::Begin, "depth_ms"}));
  EXPECT_EQ(pn.host.log.back(), (Event{Event::End, "depth_ms"}));
  EXPECT_DOUBLE_EQ(pn.host.model("depth_ms"), 10);
}

}  // namespace
