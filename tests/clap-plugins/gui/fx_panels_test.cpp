// The editor's effect panels: every line of the panel list gives its device an editor panel,
// drawn every frame with the device model and the instance's tap; a device without a line gets
// none from the list.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "clap-plugins/gui/editor.h"
#include "clap-plugins/gui/panels.h"
#include "engine/dsp/registry.h"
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

}  // namespace
