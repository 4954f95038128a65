/*
 * Draws plain-text tooltips and reads the framebuffer scale, each checking for a current context
 * first.
 */
#include "panels/ui/tooltip.h"

#include <imgui.h>

#include <string>

namespace ui {

void hover_text(const Ui&, const Response& resp, std::string_view text) {
  if (!resp.hovered || resp.dragged || resp.held || text.empty()) return;
  if (!ImGui::GetCurrentContext()) return;
  ImGui::BeginTooltip();
  std::string t(text);
  // Unformatted with an explicit end, so a percent sign prints as itself.
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::EndTooltip();
}

float pixels_per_point() {
  if (!ImGui::GetCurrentContext()) return 1.0f;
  float s = ImGui::GetIO().DisplayFramebufferScale.x;
  return s > 0 ? s : 1.0f;
}

}  // namespace ui
