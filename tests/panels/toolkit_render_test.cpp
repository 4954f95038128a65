// One frame of the toolkit's controls rendered offscreen into a PNG (build/artefacts), so the
// look can be checked by eye; the test checks a few pixels of it.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "panels/kit/choice.h"
#include "panels/kit/field.h"
#include "panels/kitx/analyzer.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"
#include "panels/wx/search.h"

namespace {

TEST(ToolkitRender, TheControlsDrawIntoAnOffscreenFrame) {
  const int W = 640, H = 360;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  // Without an OpenGL context there is nothing to render into, so the test is skipped rather than
  // failed.
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;

  // The ring is filled completely with a 1 kHz sine at half amplitude, about 170 cycles at 48 kHz,
  // so the analyzer has a steady peak to show.
  dsp::tap::TapRing ring(8192);
  for (int i = 0; i < 8192; ++i)
    ring.push(0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * i / 48000.0)));
  kitx::Analyzer an;
  // The rectangle is 290 wide (620 - 330), the same number that is passed to the update below;
  // change them together.
  const kitx::FreqAxis axis{{{330, 20}, {620, 200}}, 16, 24000};
  an.update(ring, axis, 290, 48000, 0.05f, 0);
  std::string search = "plate";

  // The same closure paints each frame with the same ids, which lets the drop-down opened by a
  // click in one frame still be open in a later one.
  auto draw = [&](const ui::Ui& u) {
  ui::Painter& p = u.painter();
  // The background goes first because later shapes paint over earlier ones.
  p.rect_filled({{0, 0}, {float(W), float(H)}}, 0, ui::Color::hex(0x191B1E));
  const ui::Color accent = ui::Color::hex(0xE3A545);
  kit::toggle(u, {{20, 20}, {80, 38}}, "on", "BYPASS", true, accent);
  kit::toggle(u, {{90, 20}, {150, 38}}, "off", "SIDECHAIN", false, accent);
  kit::segmented(u, {{20, 50}, {200, 70}}, "mode", {"Peak", "RMS", "Opto"}, 1, accent);
  kit::dropdown(u, {{20, 80}, {140, 100}}, "shape", {"Very long algorithm name", "Hall", "Plate"}, 0);
  kit::field(u, {{150, 80}, {220, 100}}, "freq", kit::Fmt::Hz, true, 1500, 20, 20000);
  wx::button_at(u, {{20, 110}, {120, 144}}, "save", "Save", wx::kNoIcon, wx::Tone::Primary, true);
  wx::button_at(u, {{130, 110}, {230, 140}}, "load", "Load", wx::kIconSearch, wx::Tone::Secondary, true);
  wx::search_field(u, {{20, 150}, {230, 174}}, u.make_id("search"), search, "Search");
  widgets::caps(p, {20, 185}, ui::Anchor::left_top(), "THRESHOLD", ui::Color::hex(0x9AA0A9));
  widgets::text(p, {120, 183}, ui::Anchor::left_top(), "Medium 510", 12.5f, ui::Color::hex(0xD9DCE1), 510);
  widgets::paragraph(p, {20, 205}, "A paragraph wraps at its width with rows 1.42 times the size apart.", 200, 11,
                     ui::Color::hex(0x9AA0A9));
  kitx::readout(p, {{240, 20}, {320, 70}}, "GR", "-3.2", accent);
  kitx::gr_meter(p, {{240, 80}, {252, 200}}, ui::Color::hex(0xE06A4A), 7, 24);
  kitx::bipolar_meter(p, {{260, 80}, {320, 92}}, ui::Color::hex(0x5B8DEF), accent, -0.4f);
  kitx::well(p, axis.rect);
  axis.grid(p);
  kitx::db_grid(p, axis.rect, -96, 6, 12);
  // The curve uses the same rectangle and the same -96 to 6 range as the grid above, so its levels
  // line up with the grid lines.
  auto pts = an.points(axis.rect, -96, 6);
  // The fill comes before the line so that the line stays on top, and the frame follows last to
  // cover the edges of both.
  kitx::fill_grad(p, pts, ui::Color{60, 44, 16, 90}, ui::Color{0, 0, 0, 0}, axis.rect.max.y);
  p.polyline(pts, false, accent, 1.5f);
  kitx::well_frame(p, axis.rect);
  kitx::dashed(p, std::vector<ui::Vec2>{{330, 250}, {480, 250}, {620, 320}}, {1.0f, ui::Color::hex(0x9AA0A9)}, 6, 4);
  kitx::ic_x(p, {{600, 330}, {616, 346}}, ui::Color::hex(0xD9DCE1));
  };
  // Click the drop-down open, then render the frame with its list showing.
  const ui::Vec2 dd{60, 90};
  // Button up, pressed, released, then one more frame with it up. The point (60, 90) is inside the
  // drop-down's rectangle, so the press and release make a click on it.
  for (bool down : {false, true, false, false}) {
    ui::FrameInput in;
    in.pointer = dd;
    in.primary = down;
    draw(h.begin_frame(in));
    h.end_frame();
  }
  ui::FrameInput last;
  // The pointer moves to an empty spot, away from the drop-down, with the button up, so this frame
  // adds no second click.
  last.pointer = ui::Vec2{300, 340};
  draw(h.begin_frame(last));
  // The clear colour differs from the painted background, so the corner pixel checked below shows
  // that the background rectangle was really drawn.
  ui::Pixels px = off->render(h.end_frame(), 0x070A12);

  auto at = [&](int x, int y) {
    // Pixels are stored row by row with four bytes each: (5, 5) starts at byte (5 * 640 + 5) * 4 =
    // 12820.
    const uint8_t* c = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(5, 5), ui::Color::hex(0x191B1E));
  EXPECT_NE(at(30, 152), ui::Color::hex(0x191B1E));   // the list opened below the drop-down
  EXPECT_EQ(at(335, 25), ui::Color::hex(0x0D0E10));  // the display well

  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  // Creates missing parents too and accepts a folder that is already there. The pixel checks above
  // do not end the test when they fail, so the picture is still written for inspection.
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "toolkit.png").string(), px));
}

}  // namespace
