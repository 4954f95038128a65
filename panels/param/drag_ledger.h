#pragma once
// Open parameter drags of one editor context. A drag whose widget stops being drawn (a view
// changes, a panel hides the control) never reports a stop, so its host gesture would stay open:
// every frame the parameter drag notes the drags it serves, and the editor ends, after each
// frame, the gestures of drags that no widget served in that frame, and all of them when it
// closes.
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/context.h"
#include "panels/widgets/drag.h"

namespace param {

struct OpenDrag {
  ui::Id widget;
  std::string name;
  double seen = 0.0;  // input time of the last frame that served the drag
};

struct DragLedger {
  std::vector<OpenDrag> open;
};

DragLedger& drag_ledger(const ui::Ui& ui);
// Notes that `widget` drags parameter `name` in this frame.
void note_drag(const ui::Ui& ui, ui::Id widget, std::string_view name);
// Forgets the drag of `widget` (it ended normally).
void forget_drag(const ui::Ui& ui, ui::Id widget);

// Ends every drag no widget served in this frame: calls `end` for its parameter and drops its
// drag record. Call after the panels drew.
template <class Host>
void end_lost_drags(Host& host, const ui::Ui& ui) {
  DragLedger& l = drag_ledger(ui);
  const double now = ui.input().time;
  for (size_t i = 0; i < l.open.size();) {
    if (l.open[i].seen != now) {
      host.end(l.open[i].name);
      ui.memory().remove<widgets::DragSt>(l.open[i].widget);
      l.open.erase(l.open.begin() + long(i));
    } else {
      ++i;
    }
  }
}

// Ends every open drag; the editor calls it when it closes.
template <class Host>
void end_all_drags(Host& host, const ui::Ui& ui) {
  DragLedger& l = drag_ledger(ui);
  for (const OpenDrag& d : l.open) {
    host.end(d.name);
    ui.memory().remove<widgets::DragSt>(d.widget);
  }
  l.open.clear();
}

}  // namespace param
