#pragma once
// Headless frames of the wavetable synth panel for the browser's tests: a recording host that
// may answer commands and the recents hook, and one open panel driven as a user does (pointer
// clicks on exposed controls, double clicks, keys pressed for a frame, typed text), keeping
// what the frame exposed and whether it asked for another frame.
#include <imgui.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "panels/ondril/ondril.h"
#include "tests/panels/ondril/ondril_host.h"
#include "tests/panels/panel_rig.h"

namespace testing_ondril {

// The recording host; `answers` gives commands their answer, `recent_file` the recents hook's.
struct AnsweringHost : Host {
  std::map<std::string, host::Outcome> answers;
  std::optional<std::string> recent_file;
  std::optional<nlohmann::json> hook(std::string_view name, const nlohmann::json&) {
    if (name != "ondril_recent_path" || !recent_file) return std::nullopt;
    return nlohmann::json(*recent_file);
  }
  std::optional<host::Outcome> command(std::string_view name, const nlohmann::json& args) {
    Host::command(name, args);
    if (auto it = answers.find(std::string(name)); it != answers.end()) return it->second;
    return std::nullopt;
  }
};
static_assert(host::PanelHost<AnsweringHost>);

struct PanelFrames {
  AnsweringHost host;
  ondril::OndrilUi ui;
  std::array<float, 2> peaks{};
  model::Plugin model{.instance_id = "plugin", .device_id = "ondril"};
  ui::Vec2 size;
  testing_host::Rig rig;
  std::map<std::string, ui::Rect> exposed;
  bool repaint = false;

  explicit PanelFrames(ui::Vec2 s = {1300, 760}) : size(s), rig(s) {
    rig.record = true;
    ImGui::SetCurrentContext(rig.h.context());
    ImGuiIO& io = ImGui::GetIO();
    for (int k : {ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_PageUp, ImGuiKey_PageDown, ImGuiKey_Enter, ImGuiKey_Escape})
      io.KeyMap[k] = k;
  }
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    repaint = false;
    rig.frame(pointer, down, [&](const ui::Ui& base) {
      ui::Ui u(base.painter(), base.memory(), base.input(), repaint, base.id());
      exposed.clear();
      u.set_exposer(
          [](void* to, std::string_view n, ui::Rect r) { (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(n)] = r; },
          &exposed);
      ondril::ondril_panel(host, u, {{0, 0}, size}, "plugin", model, std::span<float, 2>(peaks), ui);
    });
  }
  // A key held for one frame, then released.
  void key(int imgui_key) {
    ImGui::SetCurrentContext(rig.h.context());
    ImGui::GetIO().KeysDown[imgui_key] = true;
    frame();
    ImGui::SetCurrentContext(rig.h.context());
    ImGui::GetIO().KeysDown[imgui_key] = false;
    frame();
  }
  void type(const std::string& text) {
    ImGui::SetCurrentContext(rig.h.context());
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
  }
  // A third of a second of frames with the pointer away, so that two clicks never make a double click.
  void settle() {
    for (int i = 0; i < 20; ++i) frame();
  }
  // Hover, then `presses` presses and releases at the centre of an exposed control.
  void click(const std::string& id, int presses = 1) {
    settle();
    ASSERT_TRUE(exposed.count(id)) << id;
    const ui::Vec2 c = exposed.at(id).centre();
    frame(c, false);
    for (int i = 0; i < presses; ++i) {
      frame(c, true);
      frame(c, false);
    }
  }
  void double_click(const std::string& id) { click(id, 2); }
  // The device state names the preset.
  void load(const std::string& preset) { model.state = nlohmann::json{{"preset", preset}}.dump(); }
  bool has_text(std::string_view t) const { return rig.text_shape(t) != nullptr; }
};

}  // namespace testing_ondril
