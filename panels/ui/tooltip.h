#pragma once
// Hover text of a widget: shown while the pointer rests on it and no drag of it is under way.
#include <string_view>

#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace ui {

// Needs a current ImGui context inside a window, as `sense` does.
void hover_text(const Ui& ui, const Response& resp, std::string_view text);

// The editor's pixels per point (1 without a current ImGui context).
float pixels_per_point();

}  // namespace ui
