#pragma once
// Interaction of one widget in an ImGui-backed frame: the widget's Response for this frame, from
// Dear ImGui's button behaviour plus a small record in the per-id memory that turns "held and
// moved past the drag threshold" into the started / dragged / stopped reports.
#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace ui {

// Needs a current ImGui context inside an ImGui window (as Headless and the editor frame give).
Response sense(const Ui& ui, Rect rect, Id id);

// The ImGui id standing for a widget id (never 0), for widgets that call ImGui directly.
unsigned imgui_id(Id id);

}  // namespace ui
