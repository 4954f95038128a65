// The amp-capture panel drawn offscreen in its compact layout (a host that gives the view less
// room than the editor asks for), with a captured rig and the record against the tone: kept in
// build/artefacts/kavori_panel_compact.png.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "engine/kavori/rig.h"
#include "panels/kavori/panel.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/kavori/kv_host.h"

namespace {

TEST(KavoriPanelRender, TheCompactLayout) {
  const int W = 780, H = 440;
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  h.set_textures(&off->textures());
  kavori::Rig rig = kavori::Rig::starter(kavori::Instrument::Guitar, "crunch");
  kavori::Report rep;
  rep.score = 74;
  rep.confidence = 0.52;
  for (int i = 0; i < 60; ++i) {
    rep.target_env.push_back(-8.0f + 5.0f * std::sin(0.25f * float(i)));
    rep.result_env.push_back(-9.0f + 4.5f * std::sin(0.25f * float(i) + 0.3f));
  }
  rig.report = rep;
  model::Plugin m;
  m.instance_id = "plugin";
  m.state = rig.to_state();
  kavori_test::KvHost host;
  kavori::KavoriUi st;
  for (int f = 0; f < 2; ++f) {
    ui::Ui u = h.begin_frame({});
    kavori::panel(host, u, {{0, 0}, {float(W), float(H)}}, "plugin", m, st, 1);
    const ui::Pixels px = off->render(h.end_frame(), 0x000000);
    if (f == 0) continue;
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < px.rgba.size(); i += 4)
      colours.insert(uint32_t(px.rgba[i]) << 16 | uint32_t(px.rgba[i + 1]) << 8 | px.rgba[i + 2]);
    EXPECT_GT(colours.size(), 40u);
    const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::write_png((dir / "kavori_panel_compact.png").string(), px));
  }
}

}  // namespace
