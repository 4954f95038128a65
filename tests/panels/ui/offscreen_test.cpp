// One headless frame of a knob, rendered offscreen by the OpenGL 3 renderer into a PNG.
#include <gtest/gtest.h>

#include <imgui.h>

#include <filesystem>
#include <iterator>

#include "panels/kit/knob.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"

namespace {

ui::Pixels knob_frame(ui::Headless& h, ui::Offscreen& off) {
  ui::FrameInput in;
  ui::Ui u = h.begin_frame(in);
  u.painter().rect_filled({{0, 0}, {160, 160}}, 0, ui::Color::hex(0x191B1E));
  kit::knob_draw(u.painter(), ui::Color::hex(0xE3A545), false, 80, 72, 72, 0.65f, 0.0f);
  u.painter().text({52, 120}, ui::Family::Num, 13, ui::Color::hex(0xD9DCE1), "65 %");
  return off.render(h.end_frame(), 0x070A12);
}

TEST(OffscreenFrames, AKnobRendersIntoAPngTheSameTwice) {
  ui::Headless h({160, 160});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), 160, 160, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;

  ui::Pixels a = knob_frame(h, *off);
  ui::Pixels b = knob_frame(h, *off);
  ASSERT_EQ(a.rgba.size(), size_t(160 * 160 * 4));
  EXPECT_EQ(a.rgba, b.rgba);

  auto px = [&](int x, int y) {
    const uint8_t* p = &a.rgba[(size_t(y) * 160 + size_t(x)) * 4];
    return ui::Color{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(2, 2), ui::Color::hex(0x191B1E));  // the panel fill
  EXPECT_EQ(px(80, 60), ui::Color::hex(0x272A2F)); // the cap, above the pointer's inner end
  // The value arc in amber on the track at u = 0.3 (upper left).
  ui::Color arc = px(52, 52);
  EXPECT_GT(arc.r, 150);
  EXPECT_LT(arc.b, 120);

  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "knob.png").string(), a));
}

// A minus sign is one row of pixels at small sizes: a face scaled down from a larger baked one
// can sample it away (the EQ graph's "-6" at 8.5 points read as "6"). Every small size the
// panels write signed numbers at keeps it, at whole and half-point heights.
TEST(OffscreenFrames, SmallSignedNumbersKeepTheirMinus) {
  const float sizes[] = {8.0f, 8.5f, 9.0f, 9.5f, 10.0f, 10.5f};
  const int W = 40, H = 24 * int(std::size(sizes));
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  ui::Ui u = h.begin_frame({});
  u.painter().rect_filled({{0, 0}, {float(W), float(H)}}, 0, ui::Color::hex(0x0D0E10));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    u.painter().text({4, 24.0f * float(i) + 4}, ui::Family::Num, sizes[i], ui::Color::hex(0x9AA0A9), "-");
    u.painter().text({20, 24.0f * float(i) + 4.5f}, ui::Family::Num, sizes[i], ui::Color::hex(0x9AA0A9), "-");
  }
  const ui::Pixels px = off->render(h.end_frame(), 0x0D0E10);
  for (size_t i = 0; i < std::size(sizes); ++i)
    for (int x0 : {0, 16}) {
      int lit = 0;
      for (int y = int(24 * i); y < int(24 * i + 24); ++y)
        for (int x = x0; x < x0 + 16; ++x) lit += px.rgba[(size_t(y) * W + size_t(x)) * 4] > 0x40;
      EXPECT_GE(lit, 2) << "no minus at " << sizes[i] << " points" << (x0 ? ", half-point height" : "");
    }
}

// A 1-point line placed on a pixel's centre (a half-pixel coordinate) lights exactly that one row
// or column at its colour, and nothing beside it: horizontal, vertical, and both ends alike.
TEST(OffscreenFrames, HalfPixelHairlinesLightOneRowOrColumn) {
  const int W = 64, H = 48;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  const ui::Color back = ui::Color::hex(0x101113), ink = ui::Color::hex(0x8F9AA6);
  ui::Ui u = h.begin_frame({});
  u.painter().rect_filled({{0, 0}, {float(W), float(H)}}, 0, back);
  u.painter().line({8, 12.5f}, {40, 12.5f}, ink, 1.0f);   // lights row 12, columns 8..39
  u.painter().line({52.5f, 6}, {52.5f, 40}, ink, 1.0f);   // lights column 52, rows 6..39
  const ui::Pixels px = off->render(h.end_frame(), 0x101113);
  auto at = [&](int x, int y) {
    const uint8_t* p = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
    return ui::Color{p[0], p[1], p[2], 255};
  };
  for (int x = 10; x < 38; ++x) {
    EXPECT_EQ(at(x, 12), ink) << "row 12 at x " << x;
    EXPECT_EQ(at(x, 11), back) << "row 11 at x " << x;
    EXPECT_EQ(at(x, 13), back) << "row 13 at x " << x;
  }
  for (int y = 8; y < 38; ++y) {
    EXPECT_EQ(at(52, y), ink) << "column 52 at y " << y;
    EXPECT_EQ(at(51, y), back) << "column 51 at y " << y;
    EXPECT_EQ(at(53, y), back) << "column 53 at y " << y;
  }
  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "hairlines.png").string(), px));
}

}  // namespace
