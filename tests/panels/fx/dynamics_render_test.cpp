// One frame of a synthetic dynamics panel built from the kit (frame, heads, histories over a
// live tap, a filter curve, the GR column) and a rack card, rendered offscreen into a PNG
// (build/artefacts) so the look can be checked by eye; the test checks a few pixels of it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/dynamics/filters_db.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/dynamics/head.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/fx/rack/card.h"
#include "panels/kitx/meters.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"

namespace {

TEST(FxDynamicsRender, AKitPanelDrawsIntoAnOffscreenFrame) {
  const int W = 820, H = 480;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;

  auto tap = dsp::tap::FxTap::make(3, 1024);
  for (int i = 0; i < 300; ++i) {
    const float env = 0.5f + 0.45f * float(std::sin(i * 0.07));
    tap->rings[0]->push(env);                                   // input level
    tap->rings[1]->push(env * 0.6f);                            // output level
    tap->rings[2]->push(std::fmax(0.0f, 20 * std::log10(env / 0.4f)));  // reduction in dB
  }
  const ui::Color accent = ui::Color::hex(0xE3A545), right = ui::Color::hex(0x4FB3C8);

  auto draw = [&](const ui::Ui& u) {
    ui::Painter& p = u.painter();
    p.rect_filled({{0, 0}, {float(W), float(H)}}, 0, ui::Color::hex(0x191B1E));
    const fx::dynamics::FrameLayout f = fx::dynamics::frame(p, {{0, 0}, {float(W), float(H)}}, 1);
    const ui::Rect g = f.graph;
    const ui::Rect plot{{g.min.x, g.min.y + 21}, {g.max.x - 48, g.max.y}};
    kitx::well(p, plot);
    const fx::dynamics::Tag tags[] = {{"PEAK", accent}, {"STEREO", right}};
    fx::dynamics::head(p, {g.min, {g.max.x - 48, g.max.y}}, "COMPRESSOR", tags, "-18.0 dB", ui::Color::hex(0x9AA0A9));
    fx::dynamics::under_title(p, {g.min, {g.max.x - 48, g.max.y}});
    const fx::dynamics::Hist hist{tap->rings, plot, 240, -48, 0};
    hist.grid(p);
    hist.level(p, 0, ui::Color::hex(0x6E757F), 0.35f, 0.6f);
    hist.level(p, 1, accent, 0.0f, 1.0f);
    hist.gr(p, 2, ui::Color::hex(0xE06A4A));
    const kitx::FreqAxis axis{plot, 20, 20000};
    std::vector<float> xs;
    for (float x = plot.min.x; x <= plot.max.x; x += 2) xs.push_back(x);
    const fx::dynamics::FilterRow rows[] = {{dsp::FilterKind::HighPass, 120, 0.707f, 0},
                                            {dsp::FilterKind::Peaking, 3000, 1.2f, 6}};
    const std::vector<float> db = fx::dynamics::filters_db(rows, xs, axis, 48000);
    std::vector<ui::Vec2> curve;
    for (size_t i = 0; i < xs.size(); ++i)
      curve.push_back({xs[i], std::clamp(plot.centre().y - db[i] * 4, plot.min.y, plot.max.y)});
    p.polyline(curve, false, right, 1.5f);
    fx::dynamics::handle_dot(p, right, true, axis.x_of(3000), plot.centre().y - 24);
    kitx::well_frame(p, plot);
    fx::dynamics::gr_column(p, {{g.max.x - 40, g.min.y}, g.max}, hist.now(2), 24);
    const ui::Rect inner = fx::rack::card(p, {{f.strip.min.x + 8, f.strip.min.y + 6}, {f.strip.min.x + 300, f.strip.max.y - 6}},
                                          "DRIVE", accent);
    const fx::dynamics::Tag keys[] = {{"LEFT", accent}, {"RIGHT", right}};
    fx::dynamics::head_key(p, {{f.strip.min.x + 320, f.strip.min.y}, f.strip.max}, "SIDECHAIN FILTER", "SC", keys);
    p.rect_filled({inner.min, {inner.min.x + 20, inner.min.y + 20}}, 2, accent);
  };
  draw(h.begin_frame({}));
  ui::Pixels px = off->render(h.end_frame(), 0x070A12);

  auto at = [&](int x, int y) {
    const uint8_t* c = &px.rgba[(size_t(y) * size_t(W) + size_t(x)) * 4];
    return ui::Color{c[0], c[1], c[2], c[3]};
  };
  EXPECT_EQ(at(4, 4), ui::Color::hex(0x191B1E));     // outside the margin
  EXPECT_EQ(at(400, 440), ui::Color::hex(0x202327));  // the strip, below the rack card's right end
  EXPECT_EQ(at(36, 420), ui::Color::hex(0xE3A545));   // the square drawn in the card's content
  EXPECT_EQ(at(30, 400), ui::Color::hex(0xE3A545));   // the card's accent bar

  std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(ui::write_png((dir / "fx_dynamics_kit.png").string(), px));
}

}  // namespace
