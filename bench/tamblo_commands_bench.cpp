// The drum pad command: "tamblo_pad_set" with "pad": "all" and five settings on a kit of 128
// pads, through the engine's dispatcher (each call reads the drum state, builds the effective
// kit and its base, edits every pad and writes the whole state again).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/commands/dispatcher.h"

namespace {

namespace fs = std::filesystem;
using commands::Json;

// A library holding one kit of 128 pads, in a temporary folder removed at exit.
struct Library {
  fs::path root;
  Library() {
    std::string tmpl = (fs::temp_directory_path() / "kst-drum-cmd-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    fs::create_directories(root / "big");
    std::ofstream out(root / "big" / "kit.json");
    out << R"({"id":"big","name":"Big","mics":["close","oh","room"],"pads":[)";
    for (int n = 0; n < 128; ++n)
      out << (n ? "," : "") << R"({"note":)" << n << R"(,"name":"Pad )" << n << R"(","settings":{"gain":-1}})";
    out << R"(],"mixes":[{"name":"Studio","pads":{"all":{"room":0.3}}}]})";
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_TambloPadSetAll128Pads5Settings(benchmark::State& state) {
  static const Library library;
  setenv("KESTRUNE_KITS_DIR", library.root.c_str(), 1);
  model::Plugin model;
  model.device_id = "tamblo";
  model.state = R"({"kit_id":"big"})";
  const Json args{{"pad", "all"},
                  {"set", {{"level_db", "+0.1"}, {"tune", 2}, {"LPF", 9000}, {"decay", 300}, {"sat_type", "tape"}}}};
  for (auto _ : state) benchmark::DoNotOptimize(commands::plugin_command("tamblo_pad_set", args, model));
  unsetenv("KESTRUNE_KITS_DIR");
}
BENCHMARK(BM_TambloPadSetAll128Pads5Settings)->Unit(benchmark::kMicrosecond);

}  // namespace
