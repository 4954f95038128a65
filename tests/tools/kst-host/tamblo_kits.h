#pragma once
// The drum machine's kit library for the kst-host tests: a library folder with a host state that
// plays one of its kits and runs of the editor with that state, kits of four decaying tones
// written in code, and the warm hue its pictures are read for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tools/kst-host/host_run.h"

namespace tamblo_kits {

using namespace host_run;
using Json = nlohmann::json;

// A kit folder `root/id` of four pads, each one decaying tone recorded through every mic.
inline void write_kit(const fs::path& root, const std::string& id, const std::string& name, bool mixes,
               const std::vector<std::string>& mics = {"main"}) {
  const fs::path dir = root / id;
  fs::create_directories(dir / "samples");
  Json pads = Json::array();
  const std::pair<int, const char*> notes[] = {{36, "Kick"}, {38, "Snare"}, {42, "Hat"}, {46, "Open Hat"}};
  for (size_t i = 0; i < std::size(notes); ++i) {
    std::vector<float> x(14400);
    const double f = 60.0 * std::pow(3.0, double(i));
    for (size_t k = 0; k < x.size(); ++k)
      x[k] = float(0.6 * std::exp(-double(k) / 2400.0) * std::sin(2 * M_PI * f * double(k) / 48000.0));
    const std::string file = "samples/" + std::string(notes[i].second) + ".wav";
    write_wav((dir / file).string(), x, x, 48000);
    Json files = Json::object();
    for (const std::string& m : mics) files[m] = file;
    pads.push_back({{"note", notes[i].first},
                    {"name", notes[i].second},
                    {"layers", {{{"vel", {1, 127}}, {"rr", {{{"files", files}}}}}}}});
  }
  Json kit{{"id", id},     {"name", name}, {"category", "acoustic"}, {"about", "Four tones made in code."},
           {"mics", mics}, {"pads", pads}};
  if (mixes)
    kit["mixes"] = {{{"name", "Punchy"}, {"about", "Tight and loud."}}, {{"name", "Natural"}, {"about", "The room."}}};
  std::ofstream(dir / "kit.json") << kit.dump();
}

// A kit library folder (`d/kits`) for the host, and a host state of the drum machine playing one
// of its kits: whoever makes it writes the kits, then `play` loads one; `gui` runs the editor from
// that state.
struct KitFolder {
  Dir d;
  std::string env;    // the library's folder for the host, and what more the caller passed
  std::string state;  // the host state `play` wrote
  explicit KitFolder(const std::string& extra_env = "")
      : env("KESTRUNE_KITS_DIR='" + (d / "kits") + "' " + extra_env), state(d / "state.json") {}
  // Loads the library's kit `kit` through the host and keeps the state it leaves.
  void play(const std::string& kit) {
    const HostRun r = kst_host(
        "kst:tamblo", "command " + module() + " tamblo_kit_load '{\"kit\":\"" + kit + "\"}' --state-out " + state, env);
    EXPECT_EQ(r.rc, 0) << r.err;
  }
  HostRun gui(const std::string& args, bool window) const {
    return host_run::gui("kst:tamblo", "--state-in " + state + " " + args, {window, "1280x1024", env});
  }
  // The device state text the run left in `file`.
  Json state_of(const std::string& file) const { return device_state(file); }
};

// The library of three four-pad kits ("studio" with mixes, "second", "duo" recorded through two
// mics), playing `kit`.
struct Library : KitFolder {
  explicit Library(const std::string& kit = "studio") {
    write_kit(d.path / "kits", "studio", "Studio Kit", true);
    write_kit(d.path / "kits", "second", "Second Kit", false);
    write_kit(d.path / "kits", "duo", "Duo Kit", false, {"close", "room"});
    play(kit);
  }
};

// Pixels of the accent's warm hue (red well above blue) in the box, the accent blended in
// included.
inline size_t warm(const Picture& p, int x0, int y0, int x1, int y1) {
  return p.count_if(x0, y0, x1, y1, [](uint32_t c) { return int(c >> 16) > int(c & 0xFF) + 30; });
}

}  // namespace tamblo_kits
