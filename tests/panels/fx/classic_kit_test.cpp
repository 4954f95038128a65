// The modelled-compressor kit against a recording painter: the hero split, the gain-reduction
// band's readout, bar and ticks, and the clipper's cached transfer curve.
#include "panels/fx/classic/kit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace {

using ui::Shape;

// The recorder takes a pointer to the fonts of h, so h must stay declared first: it is then built
// before rec and destroyed after it.
struct Classic : ::testing::Test {
  ui::Headless h{{900, 500}};
  ui::Recorder rec{&h.fonts()};
  std::vector<Shape> of(Shape::Kind k) const {
    std::vector<Shape> out;
    for (const Shape& s : rec.shapes())
      if (s.kind == k) out.push_back(s);
    return out;
  }
};

TEST_F(Classic, HeroSidesAndMiddle) {
  struct Case {
    float height;
    bool wide;
    float knob, side;
  };
  // The knob grows with the graph's height, but the side boxes keep a least width: at a height of
  // 60 the knob is 34, yet the side stays 98, the same as for a knob of 50.
  for (const Case& c : {Case{100, false, 50, 98}, Case{200, true, 64, 130}, Case{400, true, 96, 156},
                        Case{60, false, 34, 98}}) {
    rec.clear();
    const fx::dynamics::FrameLayout f{{{10, 20}, {810, 20 + c.height}}, {}, 44, 78, c.wide};
    const fx::classic::HeroLayout l = fx::classic::hero(rec, f);
    EXPECT_EQ(l.knob, c.knob) << c.height;
    EXPECT_EQ(l.left, (ui::Rect{{10, 20}, {10 + c.side, 20 + c.height}}));
    EXPECT_EQ(l.right, (ui::Rect{{810 - c.side, 20}, {810, 20 + c.height}}));
    // An 8-point gap parts the middle from each side: with sides of 156 it runs from 174 to 646.
    EXPECT_EQ(l.middle, (ui::Rect{{10 + c.side + 8, 20}, {810 - c.side - 8, 20 + c.height}}));
    ASSERT_EQ(rec.shapes().size(), 4u);
    EXPECT_EQ(rec.shapes()[0].color, ui::Color::hex(0x202327));
  }
}

TEST_F(Classic, GrBarReadoutBarAndTicks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    bool active;
    float gr, range;
    std::string text;
    ui::Color color;
    bool bar;
    std::vector<float> ticks;
  };
  const ui::Color grey = ui::Color::hex(0x9AA0A9), red = ui::Color::hex(0xE06A4A);
  // An inactive meter or a NaN reads 0.0 and draws no bar. The bar and the red text have different
  // limits: 0.05 dB already draws a bar while its readout stays grey. Ticks step by 3 at a range
  // of 18 and by 6 at 24, leaving out both ends.
  const std::vector<Case> cases = {{false, 9, 18, "0.0 dB", grey, false, {3, 6, 9, 12, 15}},
                                   {true, 3.24f, 24, "-3.2 dB", red, true, {6, 12, 18}},
                                   {true, nan, 24, "0.0 dB", grey, false, {6, 12, 18}},
                                   {true, 0.05f, 18, "-0.1 dB", grey, true, {3, 6, 9, 12, 15}}};
  for (const Case& c : cases) {
    rec.clear();
    const ui::Rect r{{100, 50}, {500, 150}};
    const ui::Rect below = fx::classic::gr_bar(rec, r, "GAIN REDUCTION", c.active, std::nullopt, c.gr, c.range);
    EXPECT_EQ(below, (ui::Rect{{100, 102}, {500, 150}}));
    const auto texts = of(Shape::Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, c.text) << c.gr;
    EXPECT_EQ(texts[1].color, c.color) << c.gr;
    size_t bars = 0;
    for (const Shape& s : of(Shape::Kind::RectFilled)) bars += s.color == red;
    EXPECT_EQ(bars, c.bar ? 1u : 0u) << c.gr;
    std::vector<float> ticks;
    const float left = 108, width = 384;
    // Turns a tick's x back into dB. The bar is inset by 8 points, and a tick is drawn half a
    // point to the right: 6 dB of 24 is at 108 + 6 / 24 * 384 + 0.5 = 204.5, which reads back as
    // 6. The tolerance below is one point's worth of dB.
    for (const Shape& s : of(Shape::Kind::Line)) ticks.push_back((s.points[0].x - 0.5f - left) / width * c.range);
    ASSERT_EQ(ticks.size(), c.ticks.size()) << c.range;
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.ticks[i], c.range / width) << c.range;
  }
  // A tall band labels its ticks; a chip that fits is drawn after the title.
  rec.clear();
  fx::classic::gr_bar(rec, {{0, 0}, {600, 300}}, "GR", true, fx::dynamics::Tag{"HELD", red}, 3, 24);
  std::vector<std::string> texts;
  for (const Shape& s : of(Shape::Kind::Text)) texts.push_back(s.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"GR", "-3.0 dB", "HELD", "6", "12", "18"}));
}

// The floats enter the key by their bits, so a match is exact. The key is passed beside the values
// it stands for, so it has to hold each input that changes between calls, or an old curve would
// come back.
std::array<uint32_t, 6> key_of(ui::Rect r, float c, float s) {
  return {std::bit_cast<uint32_t>(r.min.x), std::bit_cast<uint32_t>(r.min.y), std::bit_cast<uint32_t>(r.width()),
          std::bit_cast<uint32_t>(r.height()), std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(s)};
}

TEST_F(Classic, ClipCurveIsCachedUnderItsKey) {
  const ui::Rect r{{0, 0}, {200, 200}};
  const std::vector<ui::Vec2> hard = fx::classic::clip_curve(key_of(r, 0.5f, 0), 2, 2, r, 0.5f, 0);
  ASSERT_EQ(hard.size(), 161u);
  // The 160 steps span 0 to 2, so i = 40 is x = 0.5, the ceiling. It maps to (50, 150), and the
  // points after it stay at y = 150.
  for (size_t i = 0; i < hard.size(); ++i) {
    const float x = 2.0f * float(i) / 160.0f;
    EXPECT_FLOAT_EQ(hard[i].x, x / 2 * 200);
    EXPECT_FLOAT_EQ(hard[i].y, 200 - std::min(x, 0.5f) / 2 * 200);
  }
  // The same key again does not rebuild (a mark left in the stored list comes back).
  fx::classic::CLIP_CURVE.points[0] = {-1, -1};
  EXPECT_EQ(fx::classic::clip_curve(key_of(r, 0.5f, 0), 2, 2, r, 0.5f, 0)[0], (ui::Vec2{-1, -1}));
  // A new ceiling rebuilds; a soft shape stays under the ceiling and meets the line below the knee.
  const std::vector<ui::Vec2> soft = fx::classic::clip_curve(key_of(r, 0.8f, 0.5f), 2, 2, r, 0.8f, 0.5f);
  EXPECT_EQ(soft[0], (ui::Vec2{0, 200}));
  // Staying under the ceiling means a y of at least 200 - 80 = 120, as y grows downwards.
  for (const ui::Vec2& q : soft) EXPECT_GE(q.y, 200 - 0.8f / 2 * 200 - 1e-3f);
  EXPECT_FLOAT_EQ(soft[16].y, 200 - 0.2f / 2 * 200);  // x = 0.2, below the knee at 0.4
}

}  // namespace
