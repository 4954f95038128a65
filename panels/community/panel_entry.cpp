/*
 * Gives the caller a panel in either case: a document that fails to read drops its error and falls
 * through to the automatic layout.
 */
#include "panels/community/panel_entry.h"

namespace community {

std::unique_ptr<EditorPanel> open_panel(const PanelSource& src) {
  if (src.panel_json) {
    util::Result<Panel> p = Panel::from_json(*src.panel_json, src.assets);
    if (p) return std::make_unique<EditorPanel>(EditorPanel{std::move(p).value(), true});
  }
  return std::make_unique<EditorPanel>(EditorPanel{Panel(auto_layout(src.name, src.params), {}), false});
}

}  // namespace community
