#pragma once
// The drum panel's test bench: a host over the drum device's rows that logs commands, requests
// and status lines and hands out scripted replies, with a frame time, a project and a tap; a
// temporary kit library (KESTRUNE_KITS_DIR) of kits written in code; loaded kits built in code
// and served by a load status the test sets per key; a library generation the test raises; and
// headless frames of the panel with a recording painter, the exposed rectangles and the repaint
// requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/tamblo/panel.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"
#include "tests/support/env_guard.h"

namespace tamblo_bench {

namespace fs = std::filesystem;
namespace tb = panels::tamblo;
namespace tk = dsp::tamblo::kit;
using Json = nlohmann::json;

struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("tamblo");
    return {info->params.begin(), info->params.end()};
  }
  double time = 10.0;
  std::shared_ptr<const model::Project> shared_project = std::make_shared<model::Project>();
  double now() const { return time; }
  std::shared_ptr<const model::Project> project() const { return shared_project; }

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

// The load status and library generation the panel reads, set by the tests.
inline std::map<uint64_t, tk::Status>& statuses() {
  static std::map<uint64_t, tk::Status> m;
  return m;
}
inline tk::Status status_of(uint64_t key) {
  auto it = statuses().find(key);
  return it == statuses().end() ? tk::Status{} : it->second;
}
inline uint64_t& generation() {
  static uint64_t g = 0;
  return g;
}
inline uint64_t generation_of() { return generation(); }

// A pad of a generated kit: its note, name and layers of round robins.
struct PadSpec {
  uint8_t note;
  std::string name;
  size_t layers = 1, rrs = 1;
};

// A kit.json of the pads and mics, with produced mixes when `mixes` names some.
inline Json kit_json(const std::string& id, const std::string& name, const std::vector<PadSpec>& pads,
                     const std::vector<std::string>& mics = {"main"}, const std::vector<std::string>& mixes = {},
                     const std::string& category = "acoustic", const std::string& about = "A kit in a room.") {
  Json j{{"id", id}, {"name", name}, {"category", category}, {"about", about}, {"mics", mics}, {"pads", Json::array()}};
  for (const PadSpec& p : pads) {
    Json layers = Json::array();
    for (size_t l = 0; l < p.layers; ++l) {
      Json rr = Json::array();
      for (size_t r = 0; r < p.rrs; ++r) {
        Json files = Json::object();
        for (const std::string& m : mics) files[m] = "samples/" + p.name + ".wav";
        rr.push_back({{"files", files}});
      }
      const int lo = int(1 + l * 127 / p.layers), hi = int((l + 1) * 127 / p.layers);
      layers.push_back({{"vel", {lo, hi}}, {"rr", rr}});
    }
    j["pads"].push_back({{"note", p.note}, {"name", p.name}, {"layers", layers}});
  }
  if (!mixes.empty()) {
    j["mixes"] = Json::array();
    for (const std::string& m : mixes) j["mixes"].push_back({{"name", m}, {"about", m + " as produced."}});
  }
  return j;
}

// The four-pad kit of one mic the panel tests draw by default.
inline std::vector<PadSpec> four_pads() {
  return {{36, "Kick", 3, 4}, {38, "Snare", 4, 3}, {42, "Hat", 2, 2}, {46, "Open Hat", 1, 1}};
}

// A temporary kit library, named by KESTRUNE_KITS_DIR while it lives; install records and the
// manifest cache start empty.
struct Library {
  fs::path root;
  EnvGuard env;
  Library() {
    static int n = 0;
    root = fs::temp_directory_path() / ("kst-tamblo-panel-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    env.set("KESTRUNE_KITS_DIR", root.string());
    dsp::tamblo::library::clear_status_for_tests();
    tk::clear_manifest_cache_for_tests();
  }
  ~Library() {
    dsp::tamblo::library::clear_status_for_tests();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Writes kit.json into root/folder and answers the folder.
  fs::path add(const std::string& folder, const Json& kit) const {
    const fs::path dir = root / folder;
    fs::create_directories(dir);
    std::ofstream(dir / "kit.json") << kit.dump();
    return dir;
  }
};

// A loaded kit of `pads` pads, each of `layers` layers of `rrs` round robins, `mics` mics and
// `bytes` bytes, as the loader would hand it out.
inline std::shared_ptr<const tk::Kit> loaded_kit(size_t pads, size_t layers, size_t rrs, size_t mics, size_t bytes) {
  auto k = std::make_shared<tk::Kit>();
  for (size_t p = 0; p < pads; ++p) {
    tk::Pad pad;
    pad.note = uint8_t(36 + p);
    pad.name = "Pad " + std::to_string(p);
    for (size_t l = 0; l < layers; ++l) {
      tk::Layer layer;
      layer.rrs.resize(rrs);
      pad.layers.push_back(std::move(layer));
    }
    k->pads.push_back(std::move(pad));
  }
  k->mic_ids.assign(mics, 1);
  k->bytes = bytes;
  return k;
}

// Whether a rectangle spans (x0, y0)..(x1, y1) to 0.01 points.
inline void same(ui::Rect r, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(r.min.x, x0, 0.01);
  EXPECT_NEAR(r.min.y, y0, 0.01);
  EXPECT_NEAR(r.max.x, x1, 0.01);
  EXPECT_NEAR(r.max.y, y1, 0.01);
}

// A panel in headless frames over `rect` of a window a little larger.
struct Bench {
  Library lib;
  Host host;
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "tamblo";
    return m;
  }();
  std::unique_ptr<tb::TambloUi> ui = std::make_unique<tb::TambloUi>();
  std::array<float, 2> peaks{};
  testing_host::Rig rig;
  ui::Rect rect;
  std::map<std::string, ui::Rect> exposed;  // what the last frame exposed, by name
  bool repaint = false;                     // whether the last frame asked for another
  bool hovering_files = false;              // files are dragged over the view

  explicit Bench(ui::Vec2 size = {1100, 740}) : rig({size.x + 20, size.y + 20}), rect{{0, 0}, size} {
    ui->status_of = &status_of;
    ui->generation_of = &generation_of;
  }
  ~Bench() {
    statuses().clear();
    generation() = 0;
  }

  // One frame at the host's time, then the time moves on by 1/60 s.
  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false,
             const std::function<void(const ui::Ui&)>& body = nullptr, bool shift = false) {
    ui::FrameInput in;
    in.pointer = pointer;
    in.primary = down;
    in.shift = shift;
    ui::Ui u = rig.h.begin_frame(in);
    rig.rec.clear();
    exposed.clear();
    repaint = false;
    ui::Input input = u.input();
    input.hovering_files = hovering_files;
    ui::Ui r(rig.rec, rig.h.memory(), input, repaint, u.id());
    r.set_exposer([](void* to, std::string_view name, ui::Rect rc) {
      (*static_cast<std::map<std::string, ui::Rect>*>(to))[std::string(name)] = rc;
    }, &exposed);
    if (body)
      body(r);
    else
      tb::panel(host, r, rect, "plugin", model, peaks, *ui);
    rig.h.end_frame();
    host.time += 1.0 / 60.0;
  }
  // Frames without a pointer past the double-click time, so that the next press is a click.
  void rest() {
    for (int i = 0; i < 24; ++i) frame();
  }
  void click(ui::Vec2 at) {
    rest();
    frame(at, false);
    frame(at, true);
    frame(at, false);
  }
  void click_id(const std::string& name) {
    frame();
    ASSERT_TRUE(exposed.count(name)) << name;
    click(exposed.at(name).centre());
  }
  // Plays the kit in `dir` (the state names its folder).
  void play(const fs::path& dir, Json extra = Json::object()) {
    Json st{{"kit", dir.string()}};
    for (auto& [k, v] : extra.items()) st[k] = v;
    model.state = st.dump();
  }
  // The load key the panel derived for the present state.
  uint64_t key() const { return ui->derived.key; }
  void kits(const Json& reply) { host.replies.insert_or_assign("tb_kits", commands::Outcome::ok(reply)); }

  bool drew(std::string_view text) const { return rig.text_shape(text) != nullptr; }
  // The filled rectangles of one colour, in drawing order.
  std::vector<ui::Shape> fills(ui::Color c) const {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : rig.rec.shapes())
      if (s.kind == ui::Shape::Kind::RectFilled && s.color == c) out.push_back(s);
    return out;
  }
};

}  // namespace tamblo_bench
