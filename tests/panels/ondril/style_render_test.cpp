// The wavetable synth panel's style drawn offscreen: the panel ground's gradient read back from
// its pixels, and a style sheet of every primitive (sections, wells, knobs, stars, chevrons,
// level bars, labels, the mark from its texture and as shapes, the swells of a factory table
// with the live position over them) written to build/artefacts so the look can be checked by eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/dsp/ondril/tables.h"
#include "panels/ondril/style.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"

namespace {

namespace st = ondril::style;
using ui::Color;
using ui::Rect;
using ui::Vec2;

Color pixel(const ui::Pixels& px, int x, int y) {
  const uint8_t* c = &px.rgba[(size_t(y) * size_t(px.width) + size_t(x)) * 4];
  return {c[0], c[1], c[2], c[3]};
}

void expect_near(Color got, Color want, int tol) {
  EXPECT_LE(std::abs(int(got.r) - int(want.r)), tol) << int(got.r) << " vs " << int(want.r);
  EXPECT_LE(std::abs(int(got.g) - int(want.g)), tol) << int(got.g) << " vs " << int(want.g);
  EXPECT_LE(std::abs(int(got.b) - int(want.b)), tol) << int(got.b) << " vs " << int(want.b);
}

TEST(OndrilStyleRender, GroundRunsFromTopToBottomColour) {
  const int W = 1300, H = 760;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  st::ground(h.begin_frame({}).painter(), {{0, 0}, {float(W), float(H)}});
  const ui::Pixels px = off->render(h.end_frame(), 0xFF00FF);
  for (int x : {0, 650, W - 1}) {
    expect_near(pixel(px, x, 0), st::GROUND_TOP, 2);
    expect_near(pixel(px, x, H - 1), st::GROUND_BOTTOM, 2);
  }
  // Half way down, half way between.
  expect_near(pixel(px, 650, H / 2), Color::rgb(8, 22, 28), 1);
}

TEST(OndrilStyleRender, StyleSheet) {
  const int W = 900, H = 560;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  h.set_textures(&off->textures());

  const std::shared_ptr<const dsp::ondril::tables::Display> table = dsp::ondril::tables::display(7);
  ASSERT_TRUE(table);
  const Rect swell_box{{470, 270}, {880, 540}};
  const Rect silent_box{{470, 30}, {880, 250}};

  ui::Ui u = h.begin_frame({});
  ui::Painter& p = u.painter();
  st::ground(p, {{0, 0}, {float(W), float(H)}});

  // Controls.
  const Rect knobs = st::section(p, {{20, 20}, {450, 250}}, "OSC 1", "WAVETABLE", st::ACCENT);
  st::knob(p, false, st::ACCENT, knobs.min.x + 30, knobs.min.y + 30, 54, 0.7f, 0.0f);
  st::knob(p, true, st::OSC2, knobs.min.x + 95, knobs.min.y + 30, 44, 0.3f, 0.5f);
  st::knob(p, false, st::OSC3, knobs.min.x + 150, knobs.min.y + 30, 36, 1.0f, 0.0f);
  st::knob(p, true, st::ENV, knobs.min.x + 195, knobs.min.y + 30, 28, 0.5f, 0.5f);
  st::label(p, ui::Anchor::center(), "CUTOFF", st::TEXT_DIM, {knobs.min.x + 30, knobs.min.y + 68});
  st::label(p, ui::Anchor::center(), "DETUNE", st::TEXT, {knobs.min.x + 95, knobs.min.y + 68});
  const Rect w{{knobs.min.x, knobs.min.y + 90}, {knobs.min.x + 220, knobs.max.y}};
  st::well(p, w);
  st::well_frame(p, w);
  st::hline(p, st::LINE, w.min.x + 6, w.max.x - 6, w.centre().y);
  for (int i = 0; i < 4; ++i) st::activity(p, {{w.min.x + 10 + 12.0f * i, w.min.y + 10}, {w.min.x + 16 + 12.0f * i, w.max.y - 10}}, st::src_col(1 + 4 * i), 0.25f * float(i + 1));
  st::flow(p, st::ACCENT, w.min.x + 80, w.min.y + 20);
  st::flow(p, st::TEXT_FAINT, w.min.x + 92, w.min.y + 20);
  st::flow_down(p, st::LFO, w.min.x + 110, w.min.y + 20);
  st::star(p, true, st::MACRO, w.min.x + 140, w.min.y + 24, 8);
  st::star(p, false, st::MACRO, w.min.x + 165, w.min.y + 24, 8);
  st::spaced(p, ui::Anchor::left_center(), "LFO 1  ·  SYNC", st::LFO, {w.min.x + 80, w.max.y - 20}, st::TAB_TEXT.size, st::TAB_TEXT.spacing);
  // The mark from the built picture (or its vector form) and drawn as shapes, two sizes each.
  st::mark(u, p, {{knobs.min.x + 240, knobs.min.y + 90}, {knobs.min.x + 330, knobs.min.y + 180}}, 0);
  st::vector_mark(p, {{knobs.min.x + 340, knobs.min.y + 90}, {knobs.min.x + 430, knobs.min.y + 180}}, 0.4f);
  st::mark(u, p, {{knobs.min.x + 240, knobs.min.y + 190}, {knobs.min.x + 272, knobs.min.y + 222}}, 0);
  st::vector_mark(p, {{knobs.min.x + 290, knobs.min.y + 190}, {knobs.min.x + 322, knobs.min.y + 222}}, 0.4f);

  // The swells of a factory table, active with the live position, and inactive below.
  const Rect body = st::section(p, {{20, 270}, {450, 540}}, "", "INACTIVE", st::ACCENT);
  st::Shapes shapes;
  st::swells(shapes, body, *table, 3, st::OSC2, false);
  ui::replay(p, shapes);
  shapes.clear();
  st::well(p, swell_box);
  st::swells(shapes, swell_box, *table, 12, st::ACCENT, true);
  ui::replay(p, shapes);
  st::swell_live(p, swell_box, *table, 0.3f);
  st::well_frame(p, swell_box);
  // A one-frame table.
  dsp::ondril::tables::Display one;
  one.frames = 1;
  for (uint32_t i = 0; i < dsp::ondril::tables::kDisplayPoints; ++i)
    one.points.push_back(std::sin(6.2831853f * float(i) / 256.0f) + 0.3f * std::sin(3 * 6.2831853f * float(i) / 256.0f));
  st::well(p, silent_box);
  shapes.clear();
  st::swells(shapes, silent_box, one, 0, st::OSC3, true);
  ui::replay(p, shapes);
  st::well_frame(p, silent_box);

  const ui::Pixels px = off->render(h.end_frame(), 0x000000);
  // The section fill and the well read back as their colours.
  expect_near(pixel(px, 440, 40), st::PANEL, 1);
  expect_near(pixel(px, int(swell_box.min.x) + 4, int(swell_box.min.y) + 60), st::WELL, 1);

  const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "ondril_style.png").string(), px));
}

}  // namespace
