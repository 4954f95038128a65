// The editor's effect panels over the dispatcher.
#include "clap-plugins/gui/fx_panels.h"

#include <memory>
#include <string_view>

#include "clap-plugins/gui/panels.h"
#include "panels/fx/classic/clipper_panel.h"
#include "panels/fx/classic/panels.h"
#include "panels/fx/color/saturator_panel.h"
#include "panels/fx/dynamics/comp_panel.h"
#include "panels/fx/routes.h"

namespace gui::editor {

namespace {

struct FxPanelState {
  fx::FxUi fx_ui;
  fx::FxMeters meters;

  void draw(PlugHost& host, const ui::Ui& ui, ui::Rect rect) {
    meters.tap = host.tap();
    fx::fx_panel(host, ui, rect, "plugin", host.snapshot(), meters, fx_ui, host.position_sec(), true, host.project());
  }
};

std::unique_ptr<Panel> make_fx_panel(const PlugHost&) {
  return std::make_unique<BoundPanel<FxPanelState>>(FxPanelState{});
}

// The panel modules' drawers for the plug-in host, one registration call per module as the
// modules land.
void register_fx_routes() {
  fx::dynamics::register_panels<PlugHost>();
  fx::classic::register_panels<PlugHost>();
  fx::classic::register_clipper<PlugHost>();
  fx::color::register_panels<PlugHost>();
}

}  // namespace

void register_fx_panels() {
  register_fx_routes();
  for (std::string_view id : fx::panel_ids())
    if (fx::panel_landed<PlugHost>(id)) register_effect_panel(id, &make_fx_panel);
}

}  // namespace gui::editor
