/*
 * Builds the band menu's heading texts and paints a heading through ImGui.
 */
#include "panels/fx/eq/menu.h"

#include <imgui.h>

#include "panels/kit/fmt.h"
#include "panels/ui/fonts.h"

namespace fx::eq {

std::string band_label(uint32_t k, double freq) {
  // `k` counts from zero, so band 0 reads "Band 1".
  return "Band " + std::to_string(k + 1) + "  \xC2\xB7  " + kit::fmt_hz(freq);
}

std::string add_label(double freq) { return "Add a band at " + kit::fmt_hz(freq); }

void menu_label(const ui::Ui& u, const std::string& text, ui::Color color) {
  const ui::FontSet* fonts = u.painter().fonts();
  // Without a face the current ImGui font stays, and the pop is skipped to match the push.
  ImFont* face = fonts ? fonts->pick(ui::Family::Ui, 11.0f) : nullptr;
  if (face) ImGui::PushFont(face);
  ImGui::TextColored(ImVec4(float(color.r) / 255, float(color.g) / 255, float(color.b) / 255, 1), "%s", text.c_str());
  if (face) ImGui::PopFont();
}

}  // namespace fx::eq
