// The editor's effect panels: a device whose effect-panel drawer is registered for the plug-in
// host gets an editor panel, drawn every frame through the dispatcher with the device model,
// the instance's tap, the transport position and live data on; one whose drawer is not there
// gets no editor panel from the dispatcher.
#include <gtest/gtest.h>

#include <string>

#include "clap-plugins/gui/editor.h"
#include "clap-plugins/gui/fx_panels.h"
#include "clap-plugins/gui/panels.h"
#include "engine/dsp/registry.h"
#include "panels/fx/routes.h"

namespace {

struct Seen {
  int calls = 0;
  std::string device, target;
  bool live = false;
  double position = -1;
};
Seen g_seen;

void rack_stub(fx::Fx<gui::editor::PlugHost>& f, const ui::Ui&, ui::Rect, const fx::FxCall& call) {
  ++g_seen.calls;
  g_seen.device = call.model.device_id;
  g_seen.target = std::string(call.target);
  g_seen.live = f.live;
  g_seen.position = f.position;
}

TEST(EditorFxPanels, ALandedRouteGivesItsDevicesAnEditorPanel) {
  // "shifter" is routed to the rack-unit panel like "gater"; "flanger" has a route of its own.
  EXPECT_FALSE(gui::editor::has_panel("flanger"));
  fx::register_route<gui::editor::PlugHost>(fx::Route::Rack, &rack_stub);
  gui::editor::register_fx_panels();
  EXPECT_TRUE(gui::editor::has_panel("gater"));
  EXPECT_TRUE(gui::editor::has_panel("shifter"));
  EXPECT_FALSE(gui::editor::has_panel("flanger"));
  for (const char* id : {"compressor", "opto", "fet", "buscomp"}) EXPECT_TRUE(gui::editor::has_panel(id)) << id;
  EXPECT_TRUE(gui::editor::has_panel("clipper"));  // the panel modules' own registrations
  EXPECT_TRUE(gui::editor::has_panel("saturator"));

  const dsp::BuiltinInfo* info = dsp::builtin_info("gater");
  ASSERT_NE(info, nullptr);
  params::Table table = params::Table::build("gater", info->params, false);
  auto shared = std::make_shared<rt::Shared>(table);
  for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
  gui::editor::Editor ed(gui::editor::EditorConfig{shared, "test.gater", "gater", "Gater", {}});
  g_seen = {};
  for (int i = 0; i < 3; ++i) ed.frame(1.0 + i / 60.0, {});
  EXPECT_EQ(g_seen.calls, 3);
  EXPECT_EQ(g_seen.device, "gater");
  EXPECT_EQ(g_seen.target, "plugin");
  EXPECT_TRUE(g_seen.live);
  EXPECT_EQ(g_seen.position, 0.0);
}

}  // namespace
