// The chord panel drawn offscreen at the editor's size and in its compact body, with the
// wordmark, and with the set browser open: kept in build/artefacts/lumare_panel.png,
// lumare_panel_compact.png and lumare_panel_browser.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "panels/lumare/panel.h"
#include "panels/ui/headless.h"
#include "panels/ui/offscreen.h"
#include "tests/panels/lumare/lm_host.h"

namespace {

void render(int W, int H, const std::string& name, bool browser = false, int key = -1) {
  ui::Headless h({float(W), float(H)});
  std::string error;
  auto off = ui::Offscreen::create(h.context(), W, H, error);
  if (!off) GTEST_SKIP() << "no offscreen OpenGL here: " << error;
  h.set_textures(&off->textures());
  lumare_test::LmHost host;
  if (key >= 0) {
    host.shown_tap = dsp::tap::FxTap::make(0, 16);
    host.shown_tap->store(lumare::proc::kWordKeys + key / 16, float(1u << (key % 16)));
  }
  lumare::LumareUi st;
  st.browser_open = browser;
  const model::Plugin m = lumare_test::default_model();
  for (int f = 0; f < 2; ++f) {
    ui::Ui u = h.begin_frame({});
    lumare::lumare_panel(host, u, {{0, 0}, {float(W), float(H)}}, "plugin", m, st);
    const ui::Pixels px = off->render(h.end_frame(), 0x000000);
    if (f == 0) continue;
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < px.rgba.size(); i += 4)
      colours.insert(uint32_t(px.rgba[i]) << 16 | uint32_t(px.rgba[i + 1]) << 8 | px.rgba[i + 2]);
    EXPECT_GT(colours.size(), 40u);
    if (key == 48) {
      // The first white key of the key map (note 48), below the chip band, is lit.
      const size_t at = (size_t(226) * size_t(px.width) + 20) * 4;
      EXPECT_EQ(uint32_t(px.rgba[at]) << 16 | uint32_t(px.rgba[at + 1]) << 8 | px.rgba[at + 2], 0x8BC3D1u);
    }
    const std::filesystem::path dir = std::filesystem::path(KST_BUILD_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::write_png((dir / name).string(), px));
  }
}

TEST(LumarePanelRender, AtTheEditorsSize) { render(1100, 720, "lumare_panel.png"); }
TEST(LumarePanelRender, TheCompactBody) { render(960, 400, "lumare_panel_compact.png"); }
TEST(LumarePanelRender, TheSetBrowser) { render(1100, 720, "lumare_panel_browser.png", true); }
TEST(LumarePanelRender, AHeldKeyFromTheTap) { render(1100, 720, "lumare_panel_key48.png", false, 48); }

}  // namespace
