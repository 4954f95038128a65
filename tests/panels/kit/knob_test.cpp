// The knob's painter calls, recorded.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/kit/knob.h"
#include "panels/ui/recorder.h"

namespace {

using ui::Color;
using ui::Shape;
using Kind = ui::Shape::Kind;

// Records what the knob paints and checks the shapes by their place in the list, so the paint
// order is part of what is tested. Places 0 and 1 are the track, 2 is the value arc or the tick
// that replaces it, 3 to 6 are shadow, body, rim and cap, and 7 is the pointer. The later tests
// use these places without checking the order again, so a shape added in between breaks them too.
// Radii are read back as distances from the centre, which works at any angle. The colour test at
// the end stands apart and checks packing alone.
float dist(ui::Vec2 p, ui::Vec2 c) { return std::hypot(p.x - c.x, p.y - c.y); }

TEST(KnobDrawing, Size72PaintsTrackArcBodyAndPointerInOrder) {
  ui::Recorder rec;
  const Color accent = Color::rgb(0, 128, 255);
  const ui::Vec2 c{100, 100};
  kit::knob_draw(rec, accent, false, c.x, c.y, 72, 1.0f, 0.0f);
  const auto& s = rec.shapes();
  // The checks below index up to 7, so a different count has to end the test here.
  ASSERT_EQ(s.size(), 8u);
  const Kind kinds[] = {Kind::Polyline, Kind::Polyline, Kind::Polyline, Kind::CircleFilled,
                        Kind::CircleFilled, Kind::Circle, Kind::CircleFilled, Kind::Line};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(s[i].kind, kinds[i]) << i;

  // Dark and light track: 54 points on r = 33.75, widths 3.5 and 2.5.
  for (int i : {0, 1}) {
    ASSERT_EQ(s[i].points.size(), 54u);
    EXPECT_FALSE(s[i].closed);
    for (ui::Vec2 p : s[i].points) EXPECT_NEAR(dist(p, c), 33.75f, 1e-4);
  }
  EXPECT_EQ(s[0].width, 3.5f);
  EXPECT_EQ(s[0].color, Color::hex(0x0B0C0E));
  EXPECT_EQ(s[1].width, 2.5f);
  EXPECT_EQ(s[1].color, Color::hex(0x2B2F35));
  // The track starts at the lower left and ends at the lower right.
  EXPECT_NEAR(s[0].points.front().x, c.x + 33.75f * std::cos(2.3561945f), 1e-4);
  // Y grows downwards, so a positive sine puts the start below the centre.
  EXPECT_NEAR(s[0].points.front().y, c.y + 33.75f * std::sin(2.3561945f), 1e-4);
  EXPECT_GT(s[0].points.back().x, c.x);
  EXPECT_GT(s[0].points.back().y, c.y);

  // u = 1 from 0: the value arc covers the whole track with 53 steps.
  EXPECT_EQ(s[2].points.size(), 54u);
  EXPECT_EQ(s[2].width, 2.5f);
  EXPECT_EQ(s[2].color, accent);

  EXPECT_EQ(s[3].points[0], (ui::Vec2{100, 101}));  // shadow
  EXPECT_EQ(s[3].radius, 30.0f);
  EXPECT_EQ(s[3].color, (Color{0, 0, 0, 120}));
  EXPECT_EQ(s[4].radius, 29.5f);  // body
  EXPECT_EQ(s[4].color, Color::hex(0x34383F));
  EXPECT_EQ(s[5].radius, 29.0f);  // rim
  EXPECT_EQ(s[5].width, 1.0f);
  EXPECT_EQ(s[5].color, Color::hex(0x4A4F58));
  EXPECT_EQ(s[6].radius, 26.5f);  // cap
  EXPECT_EQ(s[6].color, Color::hex(0x272A2F));

  // Pointer from radius 10.03 to 28, width 2.2, at the lower right for u = 1.
  EXPECT_NEAR(dist(s[7].points[0], c), 10.03f, 1e-4);
  EXPECT_NEAR(dist(s[7].points[1], c), 28.0f, 1e-4);
  EXPECT_EQ(s[7].width, 2.2f);
  EXPECT_EQ(s[7].color, Color::hex(0xD9DCE1));
}

TEST(KnobDrawing, ActiveLightensTheArcAndTheTickUsesTheMutedAccent) {
  const Color accent = Color::rgb(0, 128, 255);
  ui::Recorder active;
  kit::knob_draw(active, accent, true, 0, 0, 72, 0.75f, 0.5f);
  // Each channel moves about 18 percent of its way to 255: 0 becomes 46, 128 becomes 151, and 255
  // stays.
  EXPECT_EQ(active.shapes()[2].color, Color::rgb(46, 151, 255));
  EXPECT_EQ(active.shapes()[4].color, Color::hex(0x41464E));
  EXPECT_EQ(active.shapes()[6].color, Color::hex(0x30343A));
  EXPECT_EQ(active.shapes()[7].color, Color::hex(0xFFFFFF));

  for (bool act : {false, true}) {
    ui::Recorder tick;
    // With the value equal to the origin the arc would have no length, so a line takes its place
    // in the list. Its colour is the same whether the knob is active or not.
    kit::knob_draw(tick, accent, act, 0, 0, 72, 0.5f, 0.5f);  // value at the origin
    const Shape& t = tick.shapes()[2];
    EXPECT_EQ(t.kind, Kind::Line);
    EXPECT_EQ(t.width, 1.5f);
    EXPECT_EQ(t.color, Color::rgb(13, 103, 194));
    // Straight up, from r - w/2 to r + w/2.
    EXPECT_NEAR(t.points[0].x, 0, 1e-4);
    // For size 72 the track has r = 33.75 and w = 3.5, so the tick runs from 33.75 - 1.75 = 32 to
    // 33.75 + 1.75 = 35.5. Negative y is up.
    EXPECT_NEAR(t.points[0].y, -32.0f, 1e-4);
    EXPECT_NEAR(t.points[1].y, -35.5f, 1e-4);
  }
}

struct SizeCase {
  float size, w, r, R, pointer_w;
};

TEST(KnobDrawing, StrokeAndRadiiFollowTheSize) {
  // In these rows r is (size - w) / 2 - 0.5, and R is r - w / 2 - 2.5. For size 40 that is 18.5 -
  // 0.5 = 18 and 18 - 1.5 - 2.5 = 14.
  const SizeCase cases[] = {{72, 3.5f, 33.75f, 29.5f, 2.2f}, {40, 3, 18, 14, 2}, {20, 2, 8.5f, 5, 1.5f}};
  for (const SizeCase& k : cases) {
    ui::Recorder rec;
    kit::knob_draw(rec, Color::hex(0xE3A545), false, 0, 0, k.size, 0.3f, 0.0f);
    const auto& s = rec.shapes();
    EXPECT_NEAR(s[0].width, k.w, 1e-6) << k.size;
    EXPECT_NEAR(dist(s[0].points[0], {0, 0}), k.r, 1e-4) << k.size;
    EXPECT_NEAR(s[4].radius, k.R, 1e-6) << k.size;
    EXPECT_NEAR(s[7].width, k.pointer_w, 1e-6) << k.size;
  }
}

TEST(KnobDrawing, ArcsRunBetweenValueAndOriginAndStopAtTheTrackEnds) {
  struct Case {
    float u, o;
    float from, to;  // positions of the arc's ends
  };
  // Values outside 0..1 stop at the track ends, so 1.5 paints up to 1. A NaN value is expected to
  // paint the same tick as a value at the origin, which the equal from and to express.
  const Case cases[] = {
      {0.75f, 0.5f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.25f, 0.5f}, {1.5f, 0.0f, 0.0f, 1.0f},
      {-0.5f, 0.5f, 0.0f, 0.5f},  {NAN, 0.25f, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    ui::Recorder rec;
    kit::knob_draw(rec, Color::hex(0xE3A545), false, 0, 0, 72, c.u, c.o);
    const Shape& arc = rec.shapes()[2];
    if (c.from == c.to) {
      EXPECT_EQ(arc.kind, Kind::Line);
      continue;
    }
    ASSERT_EQ(arc.kind, Kind::Polyline);
    float a0 = kit::knob_angle(c.from), a1 = kit::knob_angle(c.to);
    // Steps are at most 0.09 rad, and even a short arc gets two. A span of 1 rad needs 12 steps
    // and so 13 points, both ends included.
    int n = std::max(int(std::ceil((a1 - a0) / 0.09f)), 2);
    EXPECT_EQ(arc.points.size(), size_t(n + 1)) << c.u;
    EXPECT_NEAR(arc.points.front().x, 33.75f * std::cos(a0), 1e-4) << c.u;
    EXPECT_NEAR(arc.points.back().y, 33.75f * std::sin(a1), 1e-4) << c.u;
  }
  // u = 0 at o = 0: the tick and the pointer both sit at the lower-left end.
  ui::Recorder rec;
  kit::knob_draw(rec, Color::hex(0xE3A545), false, 0, 0, 72, 0, 0);
  EXPECT_EQ(rec.shapes()[2].kind, Kind::Line);
  // Point 1 is the pointer's outer end, so its signs tell which quarter the pointer aims at.
  EXPECT_LT(rec.shapes()[7].points[1].x, 0);
  EXPECT_GT(rec.shapes()[7].points[1].y, 0);
}

TEST(Colours, PremultipliedColoursReachImGuiAsStraightAlpha) {
  // The packed value has alpha in the top byte and red in the lowest, so opaque red reads
  // 0xFF0000FF.
  EXPECT_EQ(Color::rgb(255, 0, 0).to_imgui(), 0xFF0000FFu);
  EXPECT_EQ((Color{0, 0, 0, 120}).to_imgui(), 0x78000000u);
  // Half-transparent white is stored with its channels scaled down by alpha, and packing has to
  // scale them back up to FF. The row below has alpha 0, where that division has no answer and the
  // result must be 0.
  EXPECT_EQ(Color::from_straight(255, 255, 255, 128).to_imgui(), 0x80FFFFFFu);
  EXPECT_EQ((Color{0, 0, 0, 0}).to_imgui(), 0u);
}

}  // namespace
