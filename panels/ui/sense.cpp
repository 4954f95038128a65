#include "panels/ui/sense.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/ui/focus.h"

namespace ui {

namespace {
struct SenseSt {
  bool dragging = false;
};
}  // namespace

unsigned imgui_id(Id id) {
  ImGuiID v = ImGuiID(id.value ^ (id.value >> 32));
  return v == 0 ? 1 : v;
}

Response sense(const Ui& ui, Rect rect, Id id) { return sense(ui, rect, id, Focus::None); }

Response sense(const Ui& ui, Rect rect, Id id, Focus focus) {
  Response r;
  r.id = id;
  r.rect = rect;
  ImGuiID iid = imgui_id(id);
  ImRect bb({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y});
  // Ids made here do not pass through ImGui's id stack, which is what normally marks an id as
  // alive this frame; without it ImGui drops the press before the release.
  ImGui::KeepAliveID(iid);
  if (!ImGui::ItemAdd(bb, iid)) return r;

  bool hovered = false, held = false;
  bool pressed = ImGui::ButtonBehavior(bb, iid, &hovered, &held,
                                       int(ImGuiButtonFlags_MouseButtonLeft) | int(ImGuiButtonFlags_PressedOnClickRelease));
  const ImGuiIO& io = ImGui::GetIO();
  r.hovered = hovered || held;
  r.held = held;
  r.secondary_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
  r.double_clicked = hovered && io.MouseDoubleClicked[ImGuiMouseButton_Left];

  SenseSt* st = ui.memory().get<SenseSt>(id);
  bool was = st && st->dragging;
  bool moving = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  if (!was && moving) {
    r.drag_started = true;
    r.dragged = true;
    ui.memory().insert(id, SenseSt{true});
  } else if (was && held) {
    r.dragged = true;
  } else if (was) {
    r.drag_stopped = true;
    ui.memory().remove<SenseSt>(id);
  }
  // A click is a press released on the widget; one released after a drag is the end of the drag.
  // The second press of a double click is reported as the double click only: its release is the
  // second click, so a double click is two clicks, as two slower ones are.
  r.clicked = pressed && !was;
  // Keyboard activation of the focused widget is a click (no drag, no double click).
  if (focus == Focus::Take)
    if (FocusChain* chain = focus_chain(); chain && chain->add(iid)) r.clicked = true;
  return r;
}

}  // namespace ui
