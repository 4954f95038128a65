// The Zorvik kit's pieces in one offscreen frame, kept as a PNG (build/artefacts) so their look
// can be checked by eye: a card holding knobs (unipolar, bipolar, with the marker dot, bypassed),
// the bound and the unbound choice, two lamps, waves, a keyboard with a lit key, and the mark from
// its picture beside its vector drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/dsp/zorvik/params.h"
#include "panels/theme/palette.h"
#include "panels/ui/offscreen.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik_mark/mark.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/panels/zorvik/rows.h"

namespace {

TEST(ZorvikKitRender, ThePiecesRenderOffscreen) {
  testing_host::Rig rig{{640, 360}};
  std::string error;
  auto off = ui::Offscreen::create(rig.h.context(), 640, 360, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  rig.textures = &off->textures();
  testing_host::FakeHost host(zorvik_test::rows());
  host.values["cutoff"] = 2400;
  host.values["env_amount"] = -0.35;
  host.values["slope"] = 2;
  host.values["arp_on"] = 1;
  model::Plugin model;
  model.instance_id = "plugin";
  model::Plugin bypassed = model;
  bypassed.bypass = 1;
  const ui::Color amber = palette::kZorvikAmber, orange = palette::kZorvikOrange;
  const std::string_view slopes[] = {"6", "12", "18", "24"};
  const std::string_view tabs[] = {"Arp", "Seq"};

  auto draw = [&](const ui::Ui& u) {
    ui::Painter& p = u.painter();
    p.rect_filled({{0, 0}, {640, 360}}, 0, palette::kZorvikGround);
    const ui::Rect c = zorvik::card(p, {{10, 10}, {330, 200}}, "LADDER FILTER", orange);
    zorvik::rk(host, u, model, "cutoff", "CUTOFF", orange, {c.min.x + 35, c.min.y + 40}, 46, 0, false);
    zorvik::rk(host, u, model, "env_amount", "ENV AMT", orange, {c.min.x + 105, c.min.y + 40}, 46, 0.7f, true);
    zorvik::rk(host, u, model, "resonance", "RESO", amber, {c.min.x + 175, c.min.y + 40}, 38, 0, false);
    zorvik::rk(host, u, bypassed, "drive", "DRIVE", orange, {c.min.x + 245, c.min.y + 40}, 38, 0, false);
    zorvik::rseg(host, u, {{c.min.x, c.min.y + 100}, {c.min.x + 180, c.min.y + 122}}, model, "slope", slopes, orange);
    zorvik::seg(u, {{c.min.x + 190, c.min.y + 100}, {c.max.x, c.min.y + 122}}, "qw_tabs", tabs, 0);
    zorvik::rlamp(host, u, {{c.min.x, c.min.y + 134}, {c.min.x + 70, c.min.y + 152}}, model, "arp_on", "ON", amber);
    zorvik::rlamp(host, u, {{c.min.x + 80, c.min.y + 134}, {c.min.x + 150, c.min.y + 152}}, model, "seq_on", "SEQ", amber);

    const ui::Rect w = zorvik::card(p, {{340, 10}, {630, 200}}, "OSCILLATORS", amber);
    const zorvik::Wave waves[] = {{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}, {0, 0, 1, 0.3f}};
    const ui::Color colours[] = {ui::Color::rgb(255, 143, 63), amber, ui::Color::rgb(217, 59, 74)};
    for (int i = 0; i < 3; ++i)
      zorvik::wave_line(p, {{w.min.x, w.min.y + 50.0f * float(i)}, {w.max.x, w.min.y + 50.0f * float(i) + 44}}, waves[i],
                        colours[i], i != 1);

    zorvik::keyboard(p, {{10, 215}, {470, 290}}, 36, 84, true, 61, orange);
    zorvik::mark(u, {{490, 215}, {570, 295}});
    zorvik_mark::vector(p, {{570, 225}, {630, 285}});
    zorvik_mark::vector(p, {{10, 300}, {50, 340}});
  };
  for (int f = 0; f < 2; ++f) {
    ui::Ui u = rig.h.begin_frame({});
    u.set_textures(rig.textures);
    draw(u);
    if (f == 1) {
      ui::Pixels px = off->render(rig.h.end_frame(), palette::kZorvikGround.rgb24());
      const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
      std::filesystem::create_directories(dir);
      EXPECT_TRUE(ui::write_png((dir / "zorvik_kit.png").string(), px));
      auto at = [&](int x, int y) { return &px.rgba[(size_t(y) * 640 + size_t(x)) * 4]; };
      EXPECT_EQ(at(635, 355)[0], 15);  // the ground
      // The mark's picture reached the screen: its outer ring crosses the top of its square.
      bool lit = false;
      for (int x = 520; x < 540; ++x) lit = lit || at(x, 219)[0] > 120;
      EXPECT_TRUE(lit);
    } else {
      rig.h.end_frame();
    }
  }
}

}  // namespace
