// Wavetable builds and registry lookups: the time to build each factory slot's table, the
// generated slots 0..51 and the recipe slots 52..159 as two runs (the whole list once per run,
// each slot reported as a counter in milliseconds, the slowest named with its method in the
// label, the total as the run's time), and one lookup of a live table through `get` and
// through `try_get`; one 16384-point cycle of each drawn shape ("sync", "crush", the five
// "chip" kinds) and one pass of the growl folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/dsp/ondril/generated.h"
#include "engine/dsp/ondril/recipes.h"
#include "engine/dsp/ondril/tables.h"

namespace {

namespace tb = dsp::ondril::tables;

void BM_OndrilTableBuildEverySlot(benchmark::State& state) {
  const uint32_t first = uint32_t(state.range(0)), end = uint32_t(state.range(1));
  std::string slowest;
  double slowest_ms = 0;
  for (auto _ : state) {
    for (uint32_t slot = first; slot < end; ++slot) {
      const auto start = std::chrono::steady_clock::now();
      const tb::Table t = tb::build(tb::factory_spectra(slot, tb::factory_frames(slot)));
      benchmark::DoNotOptimize(t.samples.data());
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      state.counters["slot" + std::to_string(slot) + "_ms"] = ms;
      if (ms > slowest_ms) {
        slowest_ms = ms;
        slowest = std::string(tb::names()[slot]) + ", " +
                  std::string(slot < tb::DEFS.size() ? "generated" : dsp::ondril::recipes::RECIPES[slot - 52].method);
      }
    }
  }
  state.SetLabel("slowest: " + slowest + " (" + std::to_string(slowest_ms) + " ms)");
}
BENCHMARK(BM_OndrilTableBuildEverySlot)
    ->Args({0, 52})
    ->Args({52, 160})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_OndrilRegistryGet(benchmark::State& state) {
  const auto held = tb::get(0);
  for (auto _ : state) benchmark::DoNotOptimize(tb::get(0));
}
BENCHMARK(BM_OndrilRegistryGet);

void BM_OndrilRegistryTryGet(benchmark::State& state) {
  const auto held = tb::get(0);
  for (auto _ : state) benchmark::DoNotOptimize(tb::try_get(0));
}
BENCHMARK(BM_OndrilRegistryTryGet);

void BM_OndrilDrawnShape(benchmark::State& state) {
  struct Shape {
    const char* method;
    dsp::ondril::recipes::Params p;
  };
  static const Shape shapes[] = {
      {"sync", {0, 1, 8, 0.5f, 0, 0}}, {"crush", {3, 8, 2, 256, 16, 0}}, {"chip", {0, 0, 0, 0, 0, 0}},
      {"chip", {1, 0, 0, 0, 0, 0}},    {"chip", {2, 0, 0, 0, 0, 0}},     {"chip", {3, 0, 0, 0, 0, 0}},
      {"chip", {4, 0, 0, 0, 0, 0}},
  };
  const Shape& s = shapes[state.range(0)];
  std::vector<float> cycle(16384);
  for (auto _ : state) {
    dsp::ondril::recipes::draw(s.method, s.p, 0.6f, cycle);
    benchmark::DoNotOptimize(cycle.data());
  }
  state.SetLabel(std::string(s.method) + " " + std::to_string(int(s.p[0])));
}
BENCHMARK(BM_OndrilDrawnShape)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_OndrilGrowlFolder(benchmark::State& state) {
  tb::Spectrum base(tb::kBins);
  dsp::ondril::recipes::source(0, base, tb::kBins);
  for (auto _ : state) {
    tb::Spectrum s = base;
    dsp::ondril::recipes::reshape(s, tb::kBins, 2.6f, 1.5f);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_OndrilGrowlFolder)->Unit(benchmark::kMicrosecond);

}  // namespace
