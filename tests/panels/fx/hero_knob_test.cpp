// The vocal panels' hero knob: its captions and square, a name without a row, the drag through
// the host and the double-click reset.
#include "panels/fx/vocal_rhythm/hero_knob.h"

#include <gtest/gtest.h>

#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using ui::Shape;

struct Hero {
  FakeHost host{{dsp::ParamSpec{"target_db", "dB", "the level to ride toward", -40, -6, -18}}};
  model::Plugin model{.instance_id = "plugin", .device_id = "rider"};
  fx::FxUi state;
  fx::Fx<FakeHost> fx{0.0, host, nullptr, state, 0.0, true};
  testing_host::Rig rig{{400, 300}};
  float bottom = 0;
  Hero() { rig.record = true; }
  void frame(std::optional<ui::Vec2> at, bool down, std::string_view name = "target_db") {
    rig.frame(at, down, [&](const ui::Ui& u) {
      bottom = fx::vocal_rhythm::hero_knob(fx, u, {{100, 20}, {300, 280}}, model, name, "TARGET", 80,
                                           ui::Color::hex(0xE3A545), [](double v) { return fmt::format("{:.1f}", v); });
    });
  }
  size_t count(Shape::Kind k) const {
    size_t n = 0;
    for (const Shape& s : rig.rec.shapes()) n += s.kind == k;
    return n;
  }
};

TEST(FxHeroKnob, DrawsCaptionValueAndKnobAndAnswersTheSquaresBottom) {
  Hero h;
  h.frame(std::nullopt, false);
  EXPECT_EQ(h.bottom, 20 + 46 + 80);
  const auto& s = h.rig.rec.shapes();
  ASSERT_GE(s.size(), 3u);
  EXPECT_EQ(s[0].text, "TARGET");
  EXPECT_EQ(s[1].text, "-18.0");
  EXPECT_EQ(s[1].size, 18.0f);
  const size_t with_knob = s.size();
  h.frame(std::nullopt, false, "absent");
  EXPECT_EQ(h.rig.rec.shapes().size(), 2u);  // only the caption and the value text
  EXPECT_LT(h.rig.rec.shapes().size(), with_knob);
}

TEST(FxHeroKnob, DragsThroughTheHostAndDoubleClickResets) {
  Hero h;
  const ui::Vec2 c{200, 20 + 46 + 40};
  h.frame(c, false);
  h.frame(c, true);
  for (int d = 10; d <= 60; d += 10) h.frame(ui::Vec2{c.x, c.y - float(d)}, true);
  h.frame(ui::Vec2{c.x, c.y - 60}, false);
  EXPECT_GT(h.host.model("target_db"), -18.0);
  ASSERT_FALSE(h.host.log.empty());
  EXPECT_EQ(h.host.log.front().kind, testing_host::Event::Begin);
  EXPECT_EQ(h.host.log.back().kind, testing_host::Event::End);
  // Double-click at a value away from the default: one send of the default.
  h.host.log.clear();
  for (int i = 0; i < 40; ++i) h.frame(c, false);
  h.frame(c, true);
  h.frame(c, false);
  h.frame(c, true);
  h.frame(c, false);
  EXPECT_EQ(h.host.model("target_db"), -18.0);
  // At the default a double-click sends nothing.
  h.host.log.clear();
  for (int i = 0; i < 40; ++i) h.frame(c, false);
  h.frame(c, true);
  h.frame(c, false);
  h.frame(c, true);
  h.frame(c, false);
  EXPECT_TRUE(h.host.log.empty());
}

}  // namespace
