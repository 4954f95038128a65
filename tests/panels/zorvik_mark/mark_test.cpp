// The Zorvik mark: the vector drawing's rings, widths, shape count and outline placement at
// several sizes, the embedded picture's format, its upload once per toolkit context (kept past
// the memory's pruning), a broken picture that leaves the vector mark standing in for good, and
// the icon set's mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "panels/community/png.h"
#include "panels/icons/icons.h"
#include "panels/ui/recorder.h"
#include "panels/zorvik_mark/mark.h"
#include "tests/panels/panel_rig.h"

namespace {

using ui::Shape;

std::vector<Shape> vector_of(ui::Rect r) {
  ui::Recorder rec;
  zorvik_mark::vector(rec, r);
  return rec.take();
}

TEST(ZorvikMark, RingsWidthsAndShapesFollowTheShorterSide) {
  struct Case {
    ui::Rect rect;
    size_t ring_points;
    float ring_width, line_width;
  };
  for (const Case& c : {Case{{{0, 0}, {40, 40}}, 24, 0.8f, 1.0f}, Case{{{0, 0}, {300, 300}}, 96, 2.4f, 3.3f},
                        Case{{{0, 0}, {100, 40}}, 24, 0.8f, 1.0f}}) {
    SCOPED_TRACE(c.rect.width());
    const std::vector<Shape> s = vector_of(c.rect);
    ASSERT_EQ(s.size(), 29u);  // five polylines three times each, fourteen discs
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](const Shape& x) { return x.kind == Shape::Kind::CircleFilled; }), 14);
    // The outer ring's three passes: 3.2 x, 1.8 x and 1 x its width, glows first.
    EXPECT_EQ(s[0].points.size(), c.ring_points);
    EXPECT_TRUE(s[0].closed);
    EXPECT_FLOAT_EQ(s[0].width, 3.2f * c.ring_width);
    EXPECT_FLOAT_EQ(s[1].width, 1.8f * c.ring_width);
    EXPECT_FLOAT_EQ(s[2].width, c.ring_width);
    EXPECT_EQ(s[0].color, zorvik_mark::kWideGlow);
    EXPECT_EQ(s[1].color, zorvik_mark::kNarrowGlow);
    EXPECT_EQ(s[2].color, zorvik_mark::kLine);
    EXPECT_EQ(s[5].points.size(), c.ring_points);  // the knob ring
    EXPECT_FLOAT_EQ(s[5].width, c.line_width);
    // The rings sit on the rectangle's centre: the outer one at 0.455 s.
    const float side = std::min(c.rect.width(), c.rect.height());
    EXPECT_NEAR(s[2].points[0].x, c.rect.centre().x + 0.455f * side, 1e-3);
    EXPECT_NEAR(s[2].points[0].y, c.rect.centre().y, 1e-3);
  }
}

TEST(ZorvikMark, OutlineALiesBetween0_1281SAboveAnd0_1419SBelowTheCentre) {
  const ui::Rect r{{10, 20}, {310, 320}};
  const std::vector<Shape> s = vector_of(r);
  const Shape& a = s[25];  // the outline's line pass: after 3 rings' and the tick's passes and 14 discs
  const Shape& b = s[28];
  ASSERT_EQ(a.points.size(), 61u);
  ASSERT_EQ(b.points.size(), 41u);
  EXPECT_FALSE(a.closed);
  EXPECT_EQ(a.points.front(), a.points.back());  // it ends on its start, so it looks closed
  auto [lo, hi] = std::minmax_element(a.points.begin(), a.points.end(),
                                      [](ui::Vec2 p, ui::Vec2 q) { return p.y < q.y; });
  EXPECT_NEAR(hi->y - r.centre().y, 0.1419f * 300, 1e-3);
  EXPECT_NEAR(r.centre().y - lo->y, 0.1281f * 300, 1e-3);
  EXPECT_FLOAT_EQ(b.width, 0.8f * a.width);
}

TEST(ZorvikMark, AStrokeWithoutAWidthLaysItsPassesDownTransparent) {
  ui::Recorder rec;
  const ui::Vec2 pts[] = {{0, 0}, {10, 0}};
  zorvik_mark::stroke(rec, pts, false, 0.0f);
  ASSERT_EQ(rec.shapes().size(), 3u);
  for (const Shape& s : rec.shapes()) EXPECT_EQ(s.color.a, 0);
}

TEST(ZorvikMark, TheEmbeddedPictureIsA512SquareRgbaPng) {
  const std::span<const uint8_t> png = zorvik_mark::embedded_png();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png[25], 6);  // colour type RGBA
  EXPECT_EQ(png[28], 0);  // no interlace
  const util::Result<ui::Image> img = community::decode_png(png);
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->width, 512);
  EXPECT_EQ(img->height, 512);
}

struct Context {
  testing_host::Rig rig;
  ui::HeadlessTextures textures;
  Context() {
    rig.record = true;
    rig.textures = &textures;
  }
  std::vector<Shape> paint(std::span<const uint8_t> png) {
    rig.frame(std::nullopt, false, [&](const ui::Ui& u) { zorvik_mark::paint_png(u, {{0, 0}, {64, 64}}, png); });
    return rig.rec.shapes();
  }
};

TEST(ZorvikMark, AGoodPictureIsUploadedOncePerContextAndDrawnUntinted) {
  Context a;
  for (int f = 0; f < 3; ++f) {
    const std::vector<Shape> s = a.paint(zorvik_mark::embedded_png());
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].kind, Shape::Kind::Image);
    EXPECT_EQ(s[0].text, "zorvik-mark");
    EXPECT_EQ(s[0].color, ui::Color::rgb(255, 255, 255));
    EXPECT_EQ(s[0].uv, (ui::Rect{{0, 0}, {1, 1}}));
  }
  // Frames without the mark prune unused records, but not the context's texture slot.
  for (int f = 0; f < 700; ++f) a.rig.frame(std::nullopt, false, [](const ui::Ui&) {});
  a.paint(zorvik_mark::embedded_png());
  EXPECT_EQ(a.textures.made(), 1);
  Context b;
  b.paint(zorvik_mark::embedded_png());
  EXPECT_EQ(b.textures.made(), 1);
}

TEST(ZorvikMark, ABrokenPictureRecordsTheFailureAndTheVectorMarkStandsIn) {
  Context c;
  std::vector<uint8_t> broken(zorvik_mark::embedded_png().begin(), zorvik_mark::embedded_png().begin() + 200);
  for (int f = 0; f < 3; ++f) EXPECT_EQ(c.paint(broken).size(), 29u);
  const zorvik_mark::TextureSlot* slot =
      c.rig.h.memory().get<zorvik_mark::TextureSlot>(ui::Id::root().with(zorvik_mark::kSlotName));
  ASSERT_TRUE(slot);
  EXPECT_FALSE(slot->texture);
  // The failure stands: good bytes later are not tried in this context.
  EXPECT_EQ(c.paint(zorvik_mark::embedded_png()).size(), 29u);
  EXPECT_EQ(c.textures.made(), 0);
}

TEST(ZorvikMark, AContextWithoutATextureMakerDrawsTheVectorMark) {
  testing_host::Rig rig;
  rig.record = true;
  rig.frame(std::nullopt, false, [](const ui::Ui& u) { zorvik_mark::paint(u, {{0, 0}, {64, 64}}); });
  EXPECT_EQ(rig.rec.shapes().size(), 29u);
}

TEST(ZorvikMark, TheIconSetsMarkIsTheVectorDrawingOverTheIconsSquare) {
  ui::Recorder rec;
  icons::draw(rec, {{0, 0}, {40, 40}}, icons::kZorvikMark, ui::Color::rgb(255, 255, 255));
  const std::vector<Shape> want = vector_of(ui::Rect::centred({20, 20}, 30));  // 20 units at 1.5
  ASSERT_EQ(rec.shapes().size(), want.size());
  EXPECT_EQ(rec.shapes()[2].points, want[2].points);
}

}  // namespace
