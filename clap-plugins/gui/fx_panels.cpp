// The editor's effect panels: one editor panel per line of the panel list.
#include "clap-plugins/gui/fx_panels.h"

#include <memory>
#include <string_view>

#include "clap-plugins/gui/panels.h"
#include "panels/fx/panel_list.h"

namespace gui::editor {

namespace {

template <class State>
struct FxPanelState {
  State panel;
  fx::FxUi fx_ui;
  fx::FxMeters meters;

  void draw(PlugHost& host, const ui::Ui& ui, ui::Rect rect) {
    // Until the device has run a block (and after a reset) its meter words were never written:
    // the panel draws as without a tap, the silent values.
    meters.tap = host.tap_measured() ? host.tap() : nullptr;
    fx::draw_panel(panel, host, ui, rect, "plugin", host.snapshot(), meters, fx_ui, host.position_sec(), true,
                   host.project());
  }
  bool delete_key(PlugHost& host) {
    return fx::delete_key(panel, host, "plugin", host.snapshot(), fx_ui, host.position_sec(), true, host.project());
  }
};

template <class State>
std::unique_ptr<Panel> make_fx_panel(const PlugHost&) {
  return std::make_unique<BoundPanel<FxPanelState<State>>>();
}

}  // namespace

void register_fx_panels() {
  fx::for_each_panel([]<size_t, class State>(std::string_view id) { register_effect_panel(id, &make_fx_panel<State>); });
}

}  // namespace gui::editor
