// The chord panel's card frame, wheel scrolling, text fitting and wordmark.
#include <gtest/gtest.h>

#include <string>

#include "panels/lumare/draw.h"
#include "panels/community/png.h"
#include "panels/lumare/mark.h"
#include "panels/theme/palette.h"
#include "panels/ui/scroll.h"
#include "panels/widgets/text.h"
#include "tests/panels/rig.h"

namespace {

using ui::Shape;

// Draws the panel's low-level helpers one frame at a time into a recording painter, then checks
// the shapes that were left behind. A rig holds the shapes of its latest frame only, so the tests
// read them before drawing again. Results that a helper returns or writes through a reference,
// such as the inner rectangle, the fitted size and the scroll offset, are carried out of the frame
// by captured locals. The wordmark tests also count textures, since what matters there is how
// often a picture is decoded.
std::vector<Shape> of(const rig::Rig& r, Shape::Kind k) { return r.of(k); }

TEST(LumareCard, FrameBarCaptionAndInnerRect) {
  rig::Rig r({400, 300});
  const ui::Rect rect{{20, 30}, {220, 130}};
  ui::Rect inner;
  r.frame({}, [&](const ui::Ui& u) { inner = lumare::card(u.painter(), rect, "VOICING", palette::kLumareTeal); });
  // The content inset is 8 at the left and right, 24 at the top for the caption and 6 at the
  // bottom: 30 + 24 = 54 and 130 - 6 = 124.
  EXPECT_EQ(inner, (ui::Rect{{28, 54}, {212, 124}}));
  const auto fills = of(r, Shape::Kind::RectFilled);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, ui::Color::hex(0x202327));
  EXPECT_EQ(fills[0].radius, 5.0f);
  // The accent bar is 3 wide and 9 high, 9 in from the card's left edge; the caption follows 5
  // after it, at 32 + 5 = 37.
  EXPECT_EQ(fills[1].points[0], (ui::Vec2{29, 38}));
  EXPECT_EQ(fills[1].points[1], (ui::Vec2{32, 47}));
  EXPECT_EQ(fills[1].color, palette::kLumareTeal);
  const auto outlines = of(r, Shape::Kind::Rect);
  ASSERT_EQ(outlines.size(), 1u);
  EXPECT_EQ(outlines[0].color, ui::Color::hex(0x0A0B0C));
  EXPECT_EQ(outlines[0].width, 1.0f);
  EXPECT_GE(outlines[0].points[0].x, rect.min.x);  // inside the rect
  EXPECT_LE(outlines[0].points[1].x, rect.max.x);
  const auto texts = of(r, Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "VOICING");
  EXPECT_EQ(texts[0].color, palette::kTextDim);
  EXPECT_NEAR(texts[0].points[0].x, 37, 0.01);

  // An empty caption drops the bar along with the text, leaving the background as the one fill,
  // but the inner rectangle must not move.
  r.frame({}, [&](const ui::Ui& u) { inner = lumare::card(u.painter(), rect, "", palette::kLumareTeal); });
  EXPECT_EQ(inner, (ui::Rect{{28, 54}, {212, 124}}));
  EXPECT_EQ(of(r, Shape::Kind::RectFilled).size(), 1u);
  EXPECT_TRUE(of(r, Shape::Kind::Text).empty());
}

TEST(LumareFitText, ShrinksByHalfPointsThenCuts) {
  rig::Rig r({600, 200});
  const std::string longer(200, 'm');
  float size = 0;
  // A long text tries 11, 10.5 ... 7.5 and is cut at 7.5.
  r.frame({}, [&](const ui::Ui& u) {
    // The size is asked for separately because fit_text returns nothing here; both calls get the
    // same limits and so must agree.
    size = lumare::fitted_size(u.painter(), longer, 11, 7.5f, 120);
    lumare::fit_text(u.painter(), {10, 50}, ui::Anchor::left_center(), longer, palette::kText, 11, 7.5f, 120);
  });
  EXPECT_EQ(size, 7.5f);
  auto texts = of(r, Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].size, 7.5f);
  EXPECT_NE(texts[0].text.find("\xE2\x80\xA6"), std::string::npos);

  // A text that fits at 9.5 is drawn whole at 9.5.
  float width = 0;
  // The width is measured in a frame of its own, then used as the limit. The extra 0.01 absorbs
  // rounding, and 11, 10.5 and 10 are still too wide, so 9.5 is the first step that fits.
  r.frame({}, [&](const ui::Ui& u) { width = widgets::text_width(u.painter(), "Harmonic minor", 9.5f); });
  r.frame({}, [&](const ui::Ui& u) {
    lumare::fit_text(u.painter(), {10, 50}, ui::Anchor::left_center(), "Harmonic minor", palette::kText, 11, 7.5f,
                     width + 0.01f);
  });
  texts = of(r, Shape::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "Harmonic minor");
  EXPECT_EQ(texts[0].size, 9.5f);

  // A minimum at or above the size draws at the size, cut when too wide.
  for (float min : {11.0f, 12.0f}) {
    r.frame({}, [&](const ui::Ui& u) {
      lumare::fit_text(u.painter(), {300, 50}, ui::Anchor::right_center(), longer, palette::kText, 11, min, 100);
    });
    texts = of(r, Shape::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].size, 11.0f);
    EXPECT_GE(texts[0].points[0].x, 199.9f);  // the right anchor's box runs from 200 to 300
  }
}

TEST(LumareScroll, ClampsAlwaysAndMovesOnlyUnderThePointer) {
  rig::Rig r({400, 400});
  const ui::Rect rect{{0, 0}, {200, 100}};
  // The offset belongs to the caller and is corrected in place, so each step below sets it out of
  // range first.
  float offset = 30;
  // Content shorter than the rect: back to 0, whatever the wheel does.
  r.frame({ui::Vec2{50, 50}}, [&](const ui::Ui& u) { ui::list_scroll(u, rect, offset, 80, {.yield_to_layers = true}); });
  EXPECT_EQ(offset, 0.0f);

  // Pointer outside: the clamp still applies.
  offset = 500;
  r.frame({ui::Vec2{300, 300}}, [&](const ui::Ui& u) { ui::list_scroll(u, rect, offset, 250, {.yield_to_layers = true}); });
  // The largest offset is content minus view height: 250 - 100 = 150.
  EXPECT_EQ(offset, 150.0f);
  offset = -5;
  r.frame({}, [&](const ui::Ui& u) { ui::list_scroll(u, rect, offset, 250, {.yield_to_layers = true}); });
  EXPECT_EQ(offset, 0.0f);
}

TEST(LumareMark, DecodedOncePerContextAndAFailureIsKept) {
  rig::Rig r({200, 200});
  ui::HeadlessTextures textures;
  // The textures are set on a copy because the frame hands out a const Ui. Every call shares one
  // rig and one texture store, so a second decode would show in the count.
  auto draw = [&](std::span<const uint8_t> png) {
    r.frame({}, [&](const ui::Ui& base) {
      ui::Ui u = base;
      u.set_textures(&textures);
      lumare_mark::paint_png(u, {{0, 0}, {26, 26}}, png);
    });
  };
  ASSERT_FALSE(lumare_mark::embedded_png().empty());
  for (int i = 0; i < 3; ++i) draw(lumare_mark::embedded_png());
  EXPECT_EQ(textures.made(), 1);
  const auto images = of(r, Shape::Kind::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].text, "lumare-mark");
  EXPECT_EQ(images[0].uv, (ui::Rect{{0, 0}, {1, 1}}));

  // A broken picture in a fresh context: nothing drawn, and a good one later is not tried there.
  rig::Rig fresh({200, 200});
  ui::HeadlessTextures other;
  const std::vector<uint8_t> broken = {0x89, 'P', 'N', 'G', 1, 2, 3};
  auto draw_fresh = [&](std::span<const uint8_t> png) {
    fresh.frame({}, [&](const ui::Ui& base) {
      ui::Ui u = base;
      u.set_textures(&other);
      lumare_mark::paint_png(u, {{0, 0}, {26, 26}}, png);
    });
  };
  draw_fresh(broken);
  EXPECT_TRUE(fresh.of(Shape::Kind::Image).empty());
  draw_fresh(lumare_mark::embedded_png());
  EXPECT_TRUE(fresh.of(Shape::Kind::Image).empty());
  EXPECT_EQ(other.made(), 0);
}

TEST(LumareMark, TheEmbeddedPictureIs512Square) {
  const auto img = community::decode_png(lumare_mark::embedded_png());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 512);
  EXPECT_EQ(img->height, 512);
  // Four bytes a pixel with no row padding: 512 * 512 * 4 = 1048576.
  EXPECT_EQ(img->rgba.size(), size_t(512) * 512 * 4);
}

}  // namespace
