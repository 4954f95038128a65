// The editor's effect panels: every line of the panel list gives its device an editor panel,
// drawn every frame with the device model and the instance's tap; a device without a line gets
// none from the list; a published tap reads as measured only once its build has run a block.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "clap-plugins/gui/editor.h"
#include "clap-plugins/gui/panels.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/has_panel.h"

namespace {

TEST(EditorFxPanels, EveryListedDeviceHasAnEditorPanel) {
  for (std::string_view id : fx::panel_ids()) EXPECT_TRUE(gui::editor::has_panel(id)) << id;
  for (const char* id : {"click", "utility", "Gater", "vocode"}) EXPECT_FALSE(gui::editor::has_panel(id)) << id;

  // The compressor's panel draws its frames through the editor.
  const dsp::BuiltinInfo* info = dsp::builtin_info("compressor");
  ASSERT_NE(info, nullptr);
  params::Table table = params::Table::build("compressor", info->params, false);
  auto shared = std::make_shared<rt::Shared>(table);
  for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
  gui::editor::Editor ed(gui::editor::EditorConfig{shared, "test.compressor", "compressor", "Compressor", {}});
  for (int i = 0; i < 3; ++i) {
    const ImDrawData& d = ed.frame(1.0 + i / 60.0, {});
    EXPECT_GT(d.TotalVtxCount, 1000) << "the panel drew nothing";
  }
}

// The editor draws its effect panels as without a tap until the published tap's build has run a
// block: not when it is published, not after a reset, and not for blocks the previous build ran.
TEST(EditorFxPanels, ATapReadsAsMeasuredOnlyOnceItsBuildHasRunABlock) {
  const dsp::BuiltinInfo* info = dsp::builtin_info("limiter");
  ASSERT_NE(info, nullptr);
  rt::Shared shared(params::Table::build("limiter", info->params, false));
  EXPECT_FALSE(shared.tap_measured());
  const uint64_t first = shared.publish_tap(dsp::tap::FxTap::make(0, 0));
  EXPECT_FALSE(shared.tap_measured()) << "published, no block run";
  shared.tap_ran(first);
  EXPECT_TRUE(shared.tap_measured());
  shared.tap_ran(0);
  EXPECT_FALSE(shared.tap_measured()) << "reset";
  shared.tap_ran(first);
  EXPECT_TRUE(shared.tap_measured());
  const uint64_t second = shared.publish_tap(dsp::tap::FxTap::make(0, 0));
  EXPECT_NE(second, first);
  EXPECT_FALSE(shared.tap_measured()) << "a new build's tap";
  shared.tap_ran(first);
  EXPECT_FALSE(shared.tap_measured()) << "a block of the old build";
  shared.tap_ran(second);
  EXPECT_TRUE(shared.tap_measured());
}

}  // namespace
