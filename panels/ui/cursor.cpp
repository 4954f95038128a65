/*
 * Stores the wanted pointer shape in Dear ImGui's own mouse cursor and reads it back from there,
 * so the two switches must stay inverses.
 */
#include "panels/ui/cursor.h"

#include <imgui.h>

namespace ui {

void set_cursor(Cursor c) {
  // Stands for a value outside the enumerators, as the switch has no default.
  ImGuiMouseCursor m = ImGuiMouseCursor_Arrow;
  switch (c) {
    case Cursor::Default: m = ImGuiMouseCursor_Arrow; break;
    case Cursor::PointingHand: m = ImGuiMouseCursor_Hand; break;
    case Cursor::OpenHand: m = ImGuiMouseCursor_ResizeNESW; break;
    case Cursor::Grabbing: m = ImGuiMouseCursor_ResizeNWSE; break;
    case Cursor::ResizeH: m = ImGuiMouseCursor_ResizeEW; break;
    case Cursor::ResizeV: m = ImGuiMouseCursor_ResizeNS; break;
  }
  ImGui::SetMouseCursor(m);
}

// ImGui returns to the arrow in NewFrame, so read this before the next one.
Cursor wanted_cursor() {
  switch (ImGui::GetMouseCursor()) {
    case ImGuiMouseCursor_Hand: return Cursor::PointingHand;
    case ImGuiMouseCursor_ResizeNESW: return Cursor::OpenHand;
    case ImGuiMouseCursor_ResizeNWSE: return Cursor::Grabbing;
    case ImGuiMouseCursor_ResizeEW: return Cursor::ResizeH;
    case ImGuiMouseCursor_ResizeNS: return Cursor::ResizeV;
    // ImGui shapes without a counterpart, such as the text beam, also end here.
    default: return Cursor::Default;
  }
}

}  // namespace ui
