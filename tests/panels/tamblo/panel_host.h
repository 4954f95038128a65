#pragma once
// The drum panel's test bench, over the library panels' shared one (tests/panels/support): the
// host over the drum device's rows with a frame time and a project; a temporary kit library
// (KESTRUNE_KITS_DIR) of kits written in code; loaded kits built in code and served by a load
// status the test sets per key; a library generation the test raises; and headless frames of the
// panel.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/library/install_status.h"
#include "engine/dsp/tamblo/resolve.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/tamblo/panel.h"
#include "tests/panels/support/library_panel.h"
#include "tests/panels/tamblo/kit_builders.h"

namespace tamblo_bench {

namespace fs = std::filesystem;
namespace tb = panels::tamblo;
namespace tk = dsp::tamblo::kit;
using Json = nlohmann::json;

struct Host : library_panel::Host {
  Host() : library_panel::Host("tamblo") {}
  double time = 10.0;
  std::shared_ptr<const model::Project> shared_project = std::make_shared<model::Project>();
  double now() const { return time; }
  std::shared_ptr<const model::Project> project() const { return shared_project; }
};

// The load status and library generation the panel reads, set by the tests.
inline std::map<uint64_t, tk::Status>& statuses() { return library_panel::statuses<tk::Status>(); }
inline tk::Status status_of(uint64_t key) { return library_panel::status_of(key, tk::Status{}); }
inline uint64_t& generation() {
  static uint64_t g = 0;
  return g;
}
inline uint64_t generation_of() { return generation(); }

// A temporary kit library, named by KESTRUNE_KITS_DIR while it lives; install records and the
// manifest cache start empty.
struct Library : library_panel::TempLibrary {
  Library() : TempLibrary("KESTRUNE_KITS_DIR", "kst-tamblo-panel") {
    dsp::tamblo::library::clear_status_for_tests();
    tk::clear_manifest_cache_for_tests();
  }
  ~Library() { dsp::tamblo::library::clear_status_for_tests(); }
  // Writes kit.json into root/folder and answers the folder.
  fs::path add(const std::string& folder, const Json& kit) const {
    const fs::path dir = root / folder;
    fs::create_directories(dir);
    std::ofstream(dir / "kit.json") << kit.dump();
    return dir;
  }
};

// Whether a rectangle spans (x0, y0)..(x1, y1) to 0.01 points.
inline void same(ui::Rect r, float x0, float y0, float x1, float y1) {
  EXPECT_NEAR(r.min.x, x0, 0.01);
  EXPECT_NEAR(r.min.y, y0, 0.01);
  EXPECT_NEAR(r.max.x, x1, 0.01);
  EXPECT_NEAR(r.max.y, y1, 0.01);
}

// A panel in headless frames over `rect` of a window a little larger.
struct Bench : library_panel::Frames {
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

  explicit Bench(ui::Vec2 size = {1100, 740}) : Frames(size) {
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
    Frames::frame(pointer, down, body ? body : [&](const ui::Ui& u) { tb::panel(host, u, rect, "plugin", model, peaks, *ui); },
                  shift);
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
};

}  // namespace tamblo_bench
