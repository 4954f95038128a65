/*
 * Keeps the open drags in the toolkit's memory under one fixed id, so whatever shares that memory
 * sees the same list.
 */
#include "panels/param/drag_ledger.h"

#include <algorithm>

namespace param {

namespace {
ui::Id ledger_id() { return ui::Id::root().with("param-open-drags"); }
}  // namespace

DragLedger& drag_ledger(const ui::Ui& ui) {
  if (DragLedger* l = ui.memory().get<DragLedger>(ledger_id())) return *l;
  return ui.memory().insert(ledger_id(), DragLedger{});
}

void note_drag(const ui::Ui& ui, ui::Id widget, std::string_view name) {
  DragLedger& l = drag_ledger(ui);
  for (OpenDrag& d : l.open) {
    if (d.widget == widget) {
      if (d.name != name) d.name = std::string(name);
      // Stamped with the frame's input time because end_lost_drags compares for exact equality.
      d.seen = ui.input().time;
      return;
    }
  }
  l.open.push_back(OpenDrag{widget, std::string(name), ui.input().time});
}

void forget_drag(const ui::Ui& ui, ui::Id widget) {
  DragLedger* l = ui.memory().get<DragLedger>(ledger_id());
  // Looks up without drag_ledger, so forgetting never creates a ledger.
  if (!l) return;
  std::erase_if(l->open, [&](const OpenDrag& d) { return d.widget == widget; });
}

}  // namespace param
