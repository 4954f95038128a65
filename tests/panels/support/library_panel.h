#pragma once
// The test bench shared by the panels of instruments that play from a library of loaded things
// (the drum machine's kits, the sample player's instruments): a host over the device's rows that
// logs the hooks it is asked and finds requests and commands by name; the load statuses the panel
// reads by key, set by the tests; a temporary library folder named by an environment variable
// while it lives; and headless frames of the panel into a recording painter, with the rectangles
// the frame exposed and whether it asked for another. Each device's own header adds its pieces.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/env_guard.h"

namespace library_panel {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A host over the rows of the built-in device `id`.
struct Host : testing_host::FakeHost {
  explicit Host(std::string_view id) : FakeHost(rows_of(id)) {}
  static std::vector<dsp::ParamSpec> rows_of(std::string_view id) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(id);
    return {info->params.begin(), info->params.end()};
  }

  std::vector<std::pair<std::string, Json>> hook_calls;  // every hook asked, with its arguments
  std::optional<Json> hook(std::string_view name, const Json& args) {
    hook_calls.emplace_back(std::string(name), args);
    return FakeHost::hook(name, args);
  }
  std::vector<Json> hooks_of(std::string_view name) const {
    std::vector<Json> out;
    for (const auto& [n, a] : hook_calls)
      if (n == name) out.push_back(a);
    return out;
  }
  size_t requests_of(std::string_view name) const {
    size_t n = 0;
    for (const auto& r : requests) n += r.name == name;
    return n;
  }
  std::vector<Command> commands_of(std::string_view name) const {
    std::vector<Command> out;
    for (const auto& c : command_log)
      if (c.name == name) out.push_back(c);
    return out;
  }
};

// The load statuses of one status type that the panel reads, by key, set by the tests.
template <class Status>
std::map<uint64_t, Status>& statuses() {
  static std::map<uint64_t, Status> m;
  return m;
}
// The status set for the key, else `missing`.
template <class Status>
Status status_of(uint64_t key, const Status& missing) {
  const auto& m = statuses<Status>();
  const auto it = m.find(key);
  return it == m.end() ? missing : it->second;
}

// A temporary library folder, named by the environment variable `var` while it lives.
struct TempLibrary {
  fs::path root;
  EnvGuard env;
  TempLibrary(const std::string& var, const std::string& prefix) {
    static int n = 0;
    root = fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    env.set(var, root.string());
  }
  ~TempLibrary() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  TempLibrary(const TempLibrary&) = delete;
  TempLibrary& operator=(const TempLibrary&) = delete;
};

// Headless frames of a panel drawn over `rect` of a window 20 points larger, into a recording
// painter; the frame's exposed rectangles by name and its repaint request are kept until the next.
struct Frames {
  testing_host::Rig rig;
  ui::Rect rect;
  ui::TextureMaker* textures = nullptr;
  std::map<std::string, ui::Rect> exposed;  // what the last frame exposed, by name
  bool repaint = false;                     // whether the last frame asked for another
  bool hovering_files = false;              // files are dragged over the view

  explicit Frames(ui::Vec2 size) : rig({size.x + 20, size.y + 20}), rect{{0, 0}, size} {}

  void frame(std::optional<ui::Vec2> pointer, bool down, const std::function<void(const ui::Ui&)>& draw,
             bool shift = false) {
    ui::FrameInput in;
    in.pointer = pointer;
    in.primary = down;
    in.shift = shift;
    rig.h.set_textures(textures);
    ui::Ui u = rig.h.begin_frame(in);
    rig.rec.clear();
    exposed.clear();
    repaint = false;
    ui::Input input = u.input();
    input.hovering_files = hovering_files;
    ui::Ui r(rig.rec, rig.h.memory(), input, repaint, u.id());
    r.set_textures(textures);
    r.set_exposer([](void* to, std::string_view name, ui::Rect rc) {
      (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(name)] = rc;
    }, &exposed);
    draw(r);
    rig.h.end_frame();
  }
  bool drew(std::string_view text) const { return rig.text_shape(text) != nullptr; }
  // The filled rectangles of one colour, in drawing order.
  std::vector<ui::Shape> fills(ui::Color c) const {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : rig.rec.shapes())
      if (s.kind == ui::Shape::Kind::RectFilled && s.color == c) out.push_back(s);
    return out;
  }
};

}  // namespace library_panel
