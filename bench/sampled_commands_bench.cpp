// The multi-sample device's commands: "sampled_instruments" over a library of 100 instruments
// of 500 files each with a two-word query (reading the manifests and walking the folders
// dominates), and "sampled_load" by a name found only by the partial pass.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/commands/sampled/sampled.h"

namespace {

namespace fs = std::filesystem;

// Made once per process, removed at exit.
struct BenchLibrary {
  fs::path root = fs::temp_directory_path() / ("kst-bench-sampled-" + std::to_string(::getpid()));
  BenchLibrary() {
    for (int i = 0; i < 100; ++i) {
      dsp::sampled::format::Manifest m;
      m.id = "inst-" + std::to_string(i);
      m.name = "Instrument " + std::to_string(i) + (i % 10 == 7 ? " Velvet Grand" : "");
      m.family = i % 2 ? "keys" : "strings";
      m.tags = {"warm", i % 3 ? "bright" : "felt"};
      dsp::sampled::format::Articulation a;
      a.id = "sustain";
      a.kind = "sustain";
      m.articulations = {a};
      const fs::path dir = root / m.id;
      (void)m.write(dir);
      for (int f = 0; f < 500; ++f) std::ofstream(dir / ("s" + std::to_string(f) + ".wav")) << "x";
    }
    ::setenv("KESTRUNE_INSTRUMENTS_DIR", root.c_str(), 1);
  }
  ~BenchLibrary() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

BenchLibrary& library() {
  static BenchLibrary lib;
  return lib;
}

void BM_SampledInstrumentsQuery(benchmark::State& state) {
  library();
  const commands::Json args = {{"query", "warm felt"}};
  for (auto _ : state) benchmark::DoNotOptimize(commands::sampled::instruments(args));
}

void BM_SampledLoadPartialName(benchmark::State& state) {
  library();
  // "Instrument 57 Velvet Grand" is the only name holding "57velvet".
  const commands::Json args = {{"instrument", "57 Velvet"}};
  for (auto _ : state) {
    model::Plugin m;
    m.device_id = "sampled";
    benchmark::DoNotOptimize(commands::sampled::plugin_command("sampled_load", args, m));
  }
}

BENCHMARK(BM_SampledInstrumentsQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampledLoadPartialName)->Unit(benchmark::kMillisecond);

}  // namespace
