#pragma once
// The sample instrument panel's test bench, over the library panels' shared one
// (tests/panels/support): the host over the device's rows, which also logs commands and file
// dialogs as pairs and picks; instrument folders in a temporary library; loaded instruments built
// in code and served by a load status the test sets per key; and headless frames of the panel.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/load/load_request.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/sampled/panel.h"
#include "tests/panels/sampled/inst_builders.h"
#include "tests/panels/support/library_panel.h"

namespace sampled_bench {

namespace fs = std::filesystem;
namespace sm = panels::sampled;
namespace load = dsp::sampled::load;
using Json = nlohmann::json;
using dsp::sampled::format::Manifest;

struct Host : library_panel::Host {
  Host() : library_panel::Host("sampled") {}
  std::vector<std::pair<std::string, Json>> commands;
  struct Pick {
    std::string key, title, filter;
    std::vector<std::string> extensions;
  };
  std::vector<Pick> picks;
  std::optional<commands::Outcome> command(std::string_view name, const Json& args) {
    commands.emplace_back(std::string(name), args);
    return std::nullopt;
  }
  void pick_file(std::string_view key, std::string_view title, std::string_view filter,
                 std::span<const std::string> exts) {
    picks.push_back({std::string(key), std::string(title), std::string(filter), {exts.begin(), exts.end()}});
  }
};

// The load status the panel reads, by key, set by the tests.
inline std::map<uint64_t, load::Status>& statuses() { return library_panel::statuses<load::Status>(); }
inline load::Status status_of(uint64_t key) { return library_panel::status_of(key, load::Status::unknown()); }

// A temporary instrument library, named by KESTRUNE_INSTRUMENTS_DIR while it lives.
struct Library : library_panel::TempLibrary {
  Library() : TempLibrary("KESTRUNE_INSTRUMENTS_DIR", "kst-pendra") {}
  // Writes the manifest into root/id and answers the folder.
  fs::path add(Manifest m) const {
    const fs::path dir = root / m.id;
    EXPECT_FALSE(m.write(dir).has_value());
    return dir;
  }
};

// A panel in headless frames drawn over `rect` of a window a little larger.
struct Bench : library_panel::Frames {
  Library lib;
  Host host;
  model::Plugin model = [] {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "sampled";
    return m;
  }();
  std::unique_ptr<sm::SampledUi> ui = std::make_unique<sm::SampledUi>();
  std::shared_ptr<dsp::tap::FxTap> tap;
  ui::HeadlessTextures headless_textures;
  double rate = 48000.0;

  explicit Bench(ui::Vec2 size = {1000, 700}) : Frames(size) {
    textures = &headless_textures;
    ui->status_of = &status_of;
  }
  ~Bench() { statuses().clear(); }

  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    Frames::frame(pointer, down, [&](const ui::Ui& u) { sm::panel(host, u, rect, "plugin", model, *ui, tap.get(), rate); });
  }
  void click(ui::Vec2 at) {
    frame(at, false);
    frame(at, true);
    frame(at, false);
  }
  // Loads `m` as the device's instrument: its folder in the library, the state naming it, the
  // status Ready with the instrument built from it.
  load::InstPtr hold(const Manifest& m, const std::vector<ArtDef>& arts, uint8_t outputs = 1,
                     std::optional<std::string> articulation = std::nullopt) {
    const fs::path dir = lib.add(m);
    load::InstPtr in = make_inst(dir, m, arts, rate, outputs);
    statuses()[in->key] = load::Status::ready(in);
    model.state = state_of(dir, articulation);
    return in;
  }
  void listing(const Json& reply) { host.replies.insert_or_assign("sm_list", commands::Outcome::ok(reply)); }
};

}  // namespace sampled_bench
