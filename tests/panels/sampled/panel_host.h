#pragma once
// The sample instrument panel's test bench: a host over the device's rows that logs commands,
// requests, hooks, status lines and file dialogs and hands out scripted replies; instrument
// folders in a temporary library; loaded instruments built in code and served by a load status
// the test sets per key; and headless frames of the panel with a recording painter.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/format/manifest.h"
#include "engine/dsp/sampled/load/load_request.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/sampled/panel.h"
#include "tests/panels/fake_panel_host.h"
#include "tests/panels/panel_rig.h"

namespace sampled_bench {

namespace fs = std::filesystem;
namespace sm = panels::sampled;
namespace load = dsp::sampled::load;
using Json = nlohmann::json;
using dsp::sampled::format::Manifest;

struct Host : testing_host::FakeHost {
  Host() : FakeHost(rows()) {}
  static std::vector<dsp::ParamSpec> rows() {
    const dsp::BuiltinInfo* info = dsp::builtin_info("sampled");
    return {info->params.begin(), info->params.end()};
  }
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
  size_t requests_of(std::string_view name) const {
    size_t n = 0;
    for (const auto& r : requests) n += r.name == name;
    return n;
  }
};

// The load status the panel reads, by key, set by the tests.
inline std::map<uint64_t, load::Status>& statuses() {
  static std::map<uint64_t, load::Status> m;
  return m;
}
inline load::Status status_of(uint64_t key) {
  auto it = statuses().find(key);
  return it == statuses().end() ? load::Status::unknown() : it->second;
}

// A temporary instrument library, named by KESTRUNE_INSTRUMENTS_DIR while it lives.
struct Library {
  fs::path root;
  Library() {
    static int n = 0;
    root = fs::temp_directory_path() / ("kst-pendra-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::create_directories(root);
    setenv("KESTRUNE_INSTRUMENTS_DIR", root.c_str(), 1);
  }
  ~Library() {
    unsetenv("KESTRUNE_INSTRUMENTS_DIR");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Writes the manifest into root/id and answers the folder.
  fs::path add(Manifest m) const {
    const fs::path dir = root / m.id;
    EXPECT_FALSE(m.write(dir).has_value());
    return dir;
  }
};

struct ArtDef {
  std::string id, name;
  load::ArtKind kind = load::ArtKind::Sustain;
  std::optional<uint8_t> keyswitch;
};

// A loaded instrument as the loader would build it from `m` and the articulations.
inline load::InstPtr make_inst(const fs::path& dir, const Manifest& m, const std::vector<ArtDef>& arts, double rate,
                               uint8_t outputs = 1) {
  auto in = std::make_shared<load::Inst>();
  in->dir = dir;
  in->manifest = m;
  in->keyswitch.fill(-1);
  for (size_t i = 0; i < arts.size(); ++i) {
    load::Art a;
    a.id = arts[i].id;
    a.name = arts[i].name;
    a.kind = arts[i].kind;
    a.keyswitch = arts[i].keyswitch;
    in->arts.push_back(a);
    if (a.kind == load::ArtKind::Sustain || a.kind == load::ArtKind::Oneshot) in->mains.push_back(i);
    if (a.keyswitch) in->keyswitch[*a.keyswitch] = int16_t(i);
  }
  if (m.fretted) {
    in->strings = uint8_t(std::min<size_t>(m.fretted->strings.size(), 8));
    in->frets = m.fretted->frets;
    for (size_t i = 0; i < in->strings; ++i) in->opens[i] = m.fretted->strings[i].open;
  }
  in->outputs = outputs;
  in->rate = float(rate);
  in->key = load::LoadSpec::key({dir, rate});
  return in;
}

inline Manifest piano() {
  Manifest m;
  m.id = "felt-piano";
  m.name = "Felt Piano";
  m.family = "Piano";
  m.about = "A felted upright recorded close, three velocity layers.";
  m.range = {21, 108};
  return m;
}

inline Manifest guitar() {
  Manifest m;
  m.id = "nylon-guitar";
  m.name = "Nylon Guitar";
  m.family = "Guitar";
  m.profile = "fretted";
  m.range = {40, 88};
  dsp::sampled::format::Fretted f;
  const std::pair<const char*, uint8_t> strings[] = {{"E", 40}, {"A", 45}, {"D", 50}, {"G", 55}, {"B", 59}, {"E", 64}};
  for (auto [n, open] : strings) f.strings.push_back({n, open});
  f.frets = 22;
  m.fretted = f;
  return m;
}

inline std::vector<ArtDef> guitar_arts() {
  return {{"sustain", "Sustain"}, {"fret-noise", "Fret noise", load::ArtKind::Noise},
          {"release", "Release", load::ArtKind::Release}};
}

inline std::string state_of(const fs::path& dir, std::optional<std::string> articulation = std::nullopt) {
  Json j{{"instrument", dir.string()}};
  if (articulation) j["articulation"] = *articulation;
  return j.dump();
}

// A panel in headless frames drawn over `rect` of a `size` window.
struct Bench {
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
  testing_host::Rig rig;
  ui::HeadlessTextures textures;
  ui::Rect rect;
  double rate = 48000.0;

  explicit Bench(ui::Vec2 size = {1000, 700}) : rig({size.x + 20, size.y + 20}), rect{{0, 0}, size} {
    rig.record = true;
    rig.textures = &textures;
    ui->status_of = &status_of;
  }
  ~Bench() { statuses().clear(); }

  void frame(std::optional<ui::Vec2> pointer = std::nullopt, bool down = false) {
    rig.frame(pointer, down, [&](const ui::Ui& u) { sm::panel(host, u, rect, "plugin", model, *ui, tap.get(), rate); });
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
  bool drew(std::string_view text) const { return rig.text_shape(text) != nullptr; }
};

}  // namespace sampled_bench
