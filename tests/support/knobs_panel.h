#pragma once
// A test panel for the editor: the community stand-in's knobs over the rows a panel source
// names, bound for the editor's panel list. Used by the editor tests and the editor benchmark.
#include <memory>

#include "clap-plugins/gui/editor.h"
#include "panels/community/panel_entry.h"

namespace testing_support {

struct KnobsPanel {
  std::unique_ptr<community::EditorPanel> p;
  template <host::PanelHost H>
  void draw(H& h, const ui::Ui& u, ui::Rect r) {
    community::draw_panel(h, u, r, *p);
  }
};

inline std::unique_ptr<gui::editor::Panel> knobs_panel(const community::PanelSource& src) {
  return std::make_unique<gui::editor::BoundPanel<KnobsPanel>>(KnobsPanel{community::open_panel(src)});
}

}  // namespace testing_support
