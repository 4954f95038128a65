#pragma once
// The chord panel's test host and frame rig: the device's rows, a tap the test may set, an
// optional answer to the "song_key" hook, and the panel drawn into a recording painter with
// every exposed widget rectangle kept by name.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/lumare/state.h"
#include "panels/host/test_host.h"
#include "panels/lumare/panel.h"
#include "panels/ui/texture.h"
#include "tests/panels/rig.h"

namespace lumare_test {

using nlohmann::json;

struct LmHost : host::TestHost {
  std::shared_ptr<dsp::tap::FxTap> shown_tap;
  std::optional<json> song_key;
  LmHost() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("lumare");
    rows.assign(info->params.begin(), info->params.end());
  }
  size_t send_calls = 0;  // calls of send, each one change of one or more parameters
  std::shared_ptr<dsp::tap::FxTap> tap() const { return shown_tap; }
  void send(std::span<const host::Pair> pairs, std::optional<std::string_view> gesture) {
    ++send_calls;
    host::TestHost::send(pairs, gesture);
  }
  std::optional<json> hook(std::string_view name, const json&) {
    if (name == "song_key") return song_key;
    return std::nullopt;
  }
  // The "lumare_set" commands, in order.
  std::vector<json> sets() const {
    std::vector<json> out;
    for (const auto& [name, args] : commands_seen)
      if (name == "lumare_set") out.push_back(args);
    return out;
  }
};
static_assert(host::PanelHost<LmHost>);

// The device model as the plug-in editor hands it on a new instance.
inline model::Plugin default_model() {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "lumare";
  m.name = "Lumare";
  m.state = lumare::default_state();
  for (const auto& r : dsp::builtin_info("lumare")->params) m.params[std::string(r.name)] = r.def;
  return m;
}

struct PanelRig {
  rig::Rig frames;
  LmHost host;
  lumare::LumareUi st;
  model::Plugin model = default_model();
  ui::Rect rect;
  ui::HeadlessTextures textures;
  std::map<std::string, ui::Rect> exposed;

  explicit PanelRig(ui::Vec2 size = {1100, 720}) : frames(size), rect{{0, 0}, size} {}

  void draw(const ui::Ui& base) {
    ui::Ui u = base;
    u.set_textures(&textures);
    exposed.clear();
    u.set_exposer([](void* to, std::string_view name, ui::Rect r) { static_cast<PanelRig*>(to)->exposed[std::string(name)] = r; },
                  this);
    lumare::lumare_panel(host, u, rect, "plugin", model, st);
  }
  void frame(std::optional<ui::Vec2> at = std::nullopt, bool down = false) {
    frames.frame({at, down}, [&](const ui::Ui& u) { draw(u); });
  }
  // Clicks the centre of the widget exposed under `name` (drawn first when it is not yet).
  void click(std::string_view name) {
    if (!exposed.count(std::string(name))) frame();
    ASSERT_TRUE(exposed.count(std::string(name))) << name;
    const ui::Vec2 at = exposed[std::string(name)].centre();
    frames.click(at, [&](const ui::Ui& u) { draw(u); });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ui::Shape& s : frames.rec.shapes())
      if (s.kind == ui::Shape::Kind::Text) out.push_back(s.text);
    return out;
  }
  // Frames enough for a second click not to make a double click.
  void pause() {
    for (int i = 0; i < 30; ++i) frame();
  }
  bool shows(std::string_view t) const {
    for (const std::string& s : texts())
      if (s == t) return true;
    return false;
  }
};

}  // namespace lumare_test
