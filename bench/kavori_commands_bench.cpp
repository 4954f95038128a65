// The amp-capture commands: loading a standard-size WaveNet capture file end to end (read, parse
// with its build check, the levelling render) as wall time, and listing the rigs with 50 user
// rigs saved.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/commands/kavori.h"
#include "tests/support/nam_fixtures.h"

namespace {

namespace fs = std::filesystem;

fs::path scratch(const char* what) {
  const fs::path p = fs::temp_directory_path() / ("kst-bench-kavori-" + std::to_string(::getpid()) + "-" + what);
  fs::create_directories(p);
  return p;
}

void BM_KavoriLoadCaptureFile(benchmark::State& state) {
  const fs::path dir = scratch("load");
  const fs::path file = dir / "standard.nam";
  std::ofstream(file) << kst::nam_fixture::standard_wavenet();
  for (auto _ : state) {
    model::Plugin m;
    m.device_id = "kavori";
    auto o = commands::kavori::plugin_command("kavori_load", {{"file", file.string()}}, m);
    benchmark::DoNotOptimize(o);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_KavoriLoadCaptureFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_KavoriRigsWithFiftyUserRigs(benchmark::State& state) {
  const fs::path dir = scratch("rigs");
  ::setenv("KESTRUNE_SETTINGS_DIR", dir.c_str(), 1);
  model::Plugin m;
  m.device_id = "kavori";
  for (int i = 0; i < 50; ++i)
    commands::kavori::plugin_command("kavori_save", {{"name", "Rig " + std::to_string(i)}}, m);
  for (auto _ : state) benchmark::DoNotOptimize(commands::kavori::rigs(commands::Json::object()));
  ::unsetenv("KESTRUNE_SETTINGS_DIR");
  fs::remove_all(dir);
}
BENCHMARK(BM_KavoriRigsWithFiftyUserRigs)->Unit(benchmark::kMicrosecond);

}  // namespace
