/*
 * Wraps ImGui's menu and popup calls and reports the rectangle of each entry to the ui::Ui after
 * drawing it. A popup runs as begin_menu, its entries, then end_menu; submenus nest the same way
 * inside it.
 */
#include "panels/kit/menu.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

namespace kit {

namespace {

void expose_item(const ui::Ui& ui, const char* label, bool ticked = false) {
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ui.expose(std::string(ticked ? "menu-ticked:" : "menu:") + label, ui::Rect{{a.x, a.y}, {b.x, b.y}});
}

ImGuiID popup_id(ui::Id id) {
  const uint64_t v = id.with("kit_menu").value;
  // Folds the 64-bit id into ImGui's 32 bits; 0 means no id there, so it becomes 1.
  const ImGuiID p = ImGuiID(v ^ (v >> 32));
  return p == 0 ? 1 : p;
}

}  // namespace

bool menu_entry(const ui::Ui& ui, const char* label, bool ticked) {
  const bool picked = ImGui::MenuItem(label, nullptr, ticked);
  expose_item(ui, label);
  if (ticked) expose_item(ui, label, true);
  return picked;
}

bool submenu(const ui::Ui& ui, const char* label) {
  const bool open = ImGui::BeginMenu(label);
  expose_item(ui, label);
  return open;
}

void end_submenu() { ImGui::EndMenu(); }

bool begin_menu(ui::Id id, bool open, float min_width) {
  const ImGuiID pid = popup_id(id);
  if (open) ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
  if (!ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None)) return false;
  // Set only past the early return, because the constraint applies to the next window begun,
  // whichever that is.
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0), ImVec2(FLT_MAX, FLT_MAX));
  return ImGui::BeginPopupEx(pid, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                      ImGuiWindowFlags_NoSavedSettings);
}

void end_menu() { ImGui::EndPopup(); }
void menu_separator() { ImGui::Separator(); }

}  // namespace kit
