#pragma once
// A headless ImGui frame whose widgets paint into a recording painter (measuring text with the
// frame's real fonts), with scripted pointer, keys and typed text.
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace rig {

struct Frame {
  std::optional<ui::Vec2> pointer;
  bool down = false;
  std::string typed = {};  // characters typed in this frame
  bool enter = false;   // Enter held in this frame
  bool escape = false;
  double dt = 1.0 / 60.0;
};

class Rig {
 public:
  explicit Rig(ui::Vec2 size = {640, 400}) : h(size), rec(&h.fonts()) {
    ImGui::SetCurrentContext(h.context());
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
  }

  // Runs one frame: `draw` gets a context painting into the recorder (cleared first).
  void frame(const Frame& f, const std::function<void(const ui::Ui&)>& draw) {
    ImGui::SetCurrentContext(h.context());
    ImGuiIO& io = ImGui::GetIO();
    if (!f.typed.empty()) io.AddInputCharactersUTF8(f.typed.c_str());
    io.KeysDown[kEnter] = f.enter;
    io.KeysDown[kEscape] = f.escape;
    ui::FrameInput in;
    in.dt = f.dt;
    in.pointer = f.pointer;
    in.primary = f.down;
    ui::Ui base = h.begin_frame(in);
    rec.clear();
    bool repaint = false;
    ui::Ui u(rec, base.memory(), base.input(), repaint, base.id());
    draw(u);
    h.end_frame();
  }

  // Moves the pointer to `at`, presses and releases there: three frames.
  void click(ui::Vec2 at, const std::function<void(const ui::Ui&)>& draw) {
    frame({at, false}, draw);
    frame({at, true}, draw);
    frame({at, false}, draw);
  }

  std::vector<ui::Shape> of(ui::Shape::Kind k) const {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : rec.shapes())
      if (s.kind == k) out.push_back(s);
    return out;
  }

  ui::Headless h;
  ui::Recorder rec;

 private:
  static constexpr int kEnter = 257;
  static constexpr int kEscape = 256;
};

}  // namespace rig
