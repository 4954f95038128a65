// kst-editor-shot: renders a device's editor offscreen (surfaceless EGL, software OpenGL) into a
// PNG, with the same frame code the plug-in window runs. For the demo and for looking at panels
// without a display.
//   kst-editor-shot DEVICE_ID OUT.png [--size WxH] [--frames N]
// Test device ids ("kst:test-gain") are published first, as the test module does.
#include <imgui.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "clap-plugins/gui/editor.h"
#include "engine/dsp/registry.h"
#include "panels/ui/offscreen.h"
#include "tools/testdev/devices.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kst-editor-shot DEVICE_ID OUT.png [--size WxH] [--frames N]\n";
    return 2;
  }
  const std::string id = argv[1], out = argv[2];
  std::optional<ui::Vec2> size;
  int frames = 3;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--size") {
      float w = 0, h = 0;
      if (std::sscanf(v.c_str(), "%fx%f", &w, &h) != 2) {
        std::cerr << "kst-editor-shot: bad size '" << v << "'\n";
        return 2;
      }
      size = ui::Vec2{w, h};
    } else if (a == "--frames") {
      frames = std::max(1, std::atoi(v.c_str()));
    } else {
      std::cerr << "kst-editor-shot: unknown option '" << a << "'\n";
      return 2;
    }
  }
  testdev::publish(id);
  const dsp::BuiltinInfo* info = dsp::builtin_info(id);
  if (!info || !gui::editor::has_panel(id)) {
    std::cerr << "kst-editor-shot: no editor for '" << id << "'\n";
    return 1;
  }
  params::Table table = params::Table::build(id, info->params, false);
  auto shared = std::make_shared<rt::Shared>(table);
  for (uint32_t i = 0; i < table.size(); ++i) shared->store(i, table.defs[i].def);
  gui::editor::Editor ed({shared, std::string(id), std::string(id), std::string(info->name), {}});
  if (size) ed.set_size(*size);
  const ui::Vec2 s = ed.size();
  std::string error;
  auto off = ui::Offscreen::create(ed.context(), int(s.x), int(s.y), error);
  if (!off) {
    std::cerr << "kst-editor-shot: " << error << "\n";
    return 1;
  }
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ed.context());
  ed.set_font_texture(ImGui::GetIO().Fonts->TexID);
  ImGui::SetCurrentContext(prev);
  ui::Pixels px;
  for (int f = 0; f < frames; ++f) px = off->render(ed.frame(f / 60.0, {}), 0x0D0E10);
  if (!ui::write_png(out, px)) {
    std::cerr << "kst-editor-shot: cannot write " << out << "\n";
    return 1;
  }
  std::cout << "{\"size\":[" << int(s.x) << "," << int(s.y) << "],\"png\":\"" << out << "\"}\n";
  return 0;
}
