// The common frame of the modelled-compressor and clipper panels against a recording painter
// and a fake host over the opto's rows: the hero boxes and knobs at their size and place, the
// lifted view, the meter words read as 0 when missing or not finite, and the shortest number text
// of a product.
#include "panels/fx/classic/panel_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/dsp/registry.h"
#include "panels/fx/fx.h"
#include "panels/kit/fmt.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace {

using testing_host::FakeHost;
using testing_host::Rig;
using ui::Shape;

std::vector<dsp::ParamSpec> rows_of(std::string_view id) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(id);
  return {info->params.begin(), info->params.end()};
}

bool text_at(const ui::Recorder& rec, std::string_view t, ui::Color c, float x) {
  for (const Shape& s : rec.shapes())
    if (s.kind == Shape::Kind::Text && s.text == t && s.color == c && std::fabs(s.points[0].x - x) < 60) return true;
  return false;
}

TEST(FxClassicFrame, HeroKnobsSitInTheirBoxesAndTheViewLifts) {
  struct Case {
    ui::Vec2 size;
    float lift, knob, side;
  };
  // 900 x 458: a 340-point view (12-point margins over an 86-point strip and its 8-point gap).
  for (const Case& c : {Case{{900, 458}, 0, 96, 156}, Case{{900, 458}, 30, 93, 153}, Case{{600, 300}, 0, 50, 98}}) {
    FakeHost host{rows_of("opto")};
    Rig rig{c.size};
    rig.record = true;
    fx::classic::PanelFrame pf;
    const ui::Rect rect{{0, 0}, c.size};
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) {
      pf = fx::classic::panel_frame(host, u, rect, {"peak_reduction", "PEAK REDUCTION", "HOW HARD"},
                                    {"gain_db", "GAIN", "MAKE-UP"}, ui::Color::hex(0x57B894), c.lift);
    });
    EXPECT_EQ(pf.hero.knob, c.knob) << c.size.y << " " << c.lift;
    EXPECT_FLOAT_EQ(pf.hero.left.width(), c.side);
    EXPECT_FLOAT_EQ(pf.hero.right.width(), c.side);
    EXPECT_FLOAT_EQ(pf.f.graph.max.y, pf.view0.max.y - c.lift);
    EXPECT_EQ(pf.hero.left.max.y, pf.f.graph.max.y);
    // Each knob's track: an arc of radius size / 2 - stroke / 2 - 0.5 about (box centre x, box centre y - 14).
    std::vector<Shape> tracks;
    for (const Shape& s : rig.rec.shapes())
      if (s.kind == Shape::Kind::Polyline && s.color == ui::Color::hex(0x0B0C0E)) tracks.push_back(s);
    ASSERT_EQ(tracks.size(), 2u);
    const float w = std::clamp(c.knob * 0.075f, 2.0f, 3.5f);
    for (size_t i = 0; i < 2; ++i) {
      const ui::Vec2 centre = (i == 0 ? pf.hero.left : pf.hero.right).centre();
      const ui::Vec2 q = tracks[i].points[0];
      EXPECT_NEAR(std::hypot(q.x - centre.x, q.y - (centre.y - 14)), c.knob / 2 - w / 2 - 0.5f, 1e-3);
    }
    const ui::Color grey = ui::Color::hex(0x6E757F);
    EXPECT_TRUE(text_at(rig.rec, "HOW HARD", grey, pf.hero.left.centre().x));
    EXPECT_TRUE(text_at(rig.rec, "MAKE-UP", grey, pf.hero.right.centre().x));
    EXPECT_TRUE(text_at(rig.rec, "PEAK REDUCTION", ui::Color::hex(0x9AA0A9), pf.hero.left.centre().x));
  }
}

TEST(FxClassicFrame, MeterWordsReadZeroWithoutATapOrANumber) {
  EXPECT_EQ(fx::meter_word(nullptr, 0), 0.0f);
  auto tap = dsp::tap::FxTap::make(0, 16);
  tap->store(0, 3.5f);
  tap->store(1, std::numeric_limits<float>::quiet_NaN());
  tap->store(2, std::numeric_limits<float>::infinity());
  tap->store(3, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(fx::meter_word(tap.get(), 0), 3.5f);
  for (int i : {1, 2, 3}) EXPECT_EQ(fx::meter_word(tap.get(), i), 0.0f) << i;
}

TEST(FxClassicFrame, ProductsReadInTheirShortestFormAfterNineDigits) {
  ASSERT_EQ(0.29 * 100, 28.999999999999996);  // what binary arithmetic makes of it
  struct Case {
    double v;
    const char* text;
  };
  for (const Case& c : {Case{0.29 * 100, "29"}, Case{0.125 * 100, "12.5"}, Case{200, "200"}, Case{20, "20"},
                        Case{0.07 * 100, "7"}, Case{0.57 * 100, "57"}, Case{123.456, "123.456"}, Case{-0.0, "0"},
                        Case{std::nan(""), "0"}, Case{1234567891.5, "1234567890"}})
    EXPECT_EQ(kit::shortest(c.v), c.text) << c.v;
}

}  // namespace
