#include "panels/param/menu.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "panels/theme/palette.h"

namespace param {

namespace {
struct OwnMenu {
  bool on = false;
};
ui::Id own_key(const ui::Response& resp) { return resp.id.with("own_menu"); }

ImGuiID popup_id(ui::Id id) {
  uint64_t v = id.with("param_menu").value;
  ImGuiID p = ImGuiID(v ^ (v >> 32));
  return p == 0 ? 1 : p;
}

ImVec4 rgba(uint32_t hex) {
  return {float((hex >> 16) & 0xFF) / 255, float((hex >> 8) & 0xFF) / 255, float(hex & 0xFF) / 255, 1};
}

// A menu entry: picked on a primary click or when the toolkit activates it for the user (the
// keyboard's navigation activation lands in the same report).
bool item(const char* text) { return ImGui::MenuItem(text); }
}  // namespace

std::optional<Pick> menu_items(const ui::Ui&, const std::optional<MidiLink>& link, bool with_reset) {
  std::optional<Pick> pick;
  if (link) {
    if (link->learning) {
      ImGui::TextColored(rgba(palette::kTextDim.rgb24()), "%s", "Move a knob or fader on your controller\xE2\x80\xA6");
      if (item("Cancel MIDI Learn")) pick = Pick::CancelLearn;
    } else {
      if (item(link->cc ? "MIDI Learn again" : "MIDI Learn")) pick = Pick::Learn;
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", "Then move a knob, fader or button on your MIDI controller");
      if (link->cc) {
        std::string forget = fmt::format("Forget MIDI ({})", *link->cc);
        if (item(forget.c_str())) pick = Pick::Forget;
      }
    }
    if (with_reset) ImGui::Separator();
  }
  if (with_reset && item("Reset to default")) pick = Pick::Reset;
  if (pick) ImGui::CloseCurrentPopup();
  return pick;
}

uint8_t learning_alpha(double time) {
  const float t = float(time);
  const float a = (std::fabs(std::sin(4.0f * t)) * 0.4f + 0.45f) * 255.0f;
  return uint8_t(std::min(std::trunc(a), 255.0f));
}

void learning_ring(const ui::Ui& ui, ui::Rect r) {
  const uint8_t a = learning_alpha(ui.input().time);
  // The painter strokes inside a rectangle's edge, so the 1.5-point line outside the rectangle
  // grown by 4 is the inside stroke of the rectangle grown by 5.5, its corner grown alike.
  const float g = 4.0f + 1.5f;
  ui::Rect outer{{r.min.x - g, r.min.y - g}, {r.max.x + g, r.max.y + g}};
  ui.painter().rect(outer, 6.0f + 1.5f, ui::Color::from_straight(0x5C, 0xD6, 0xFF, a), 1.5f);
  ui.request_repaint();
}

void own_menu(const ui::Ui& ui, const ui::Response& resp) { ui.memory().insert(own_key(resp), OwnMenu{true}); }

bool has_own_menu(const ui::Ui& ui, const ui::Response& resp) {
  const OwnMenu* m = ui.memory().get<OwnMenu>(own_key(resp));
  return m && m->on;
}

std::optional<Pick> context_menu(const ui::Ui& ui, const ui::Response& resp, const std::optional<MidiLink>& link) {
  const ImGuiID pid = popup_id(resp.id);
  if (resp.secondary_clicked) ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
  std::optional<Pick> pick;
  if (ImGui::BeginPopupEx(pid, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                   ImGuiWindowFlags_NoSavedSettings)) {
    pick = menu_items(ui, link, true);
    ImGui::EndPopup();
  }
  return pick;
}

}  // namespace param
