// The Ondril parameter lookups the synth and its panel run most: a name lookup that finds a row
// and one that finds none, the taper of one value, and the active slots of a map holding all 32
// modulation slots (the panel reads them every frame).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/dsp/ondril/mod.h"

namespace {

namespace od = dsp::ondril;

void BM_OndrilIndexHit(benchmark::State& state) {
  uint32_t r = 0;
  for (auto _ : state) {
    auto found = od::index(od::PARAMS[r].name);
    benchmark::DoNotOptimize(found);
    r = r == 500 ? 0 : r + 1;
  }
}
BENCHMARK(BM_OndrilIndexHit);

void BM_OndrilIndexMiss(benchmark::State& state) {
  const std::string_view names[] = {"osc1_levels", "OSC1_LEVEL", "fx_pump_trigge", "macro5"};
  uint32_t i = 0;
  for (auto _ : state) {
    auto found = od::index(names[i & 3]);
    benchmark::DoNotOptimize(found);
    ++i;
  }
}
BENCHMARK(BM_OndrilIndexMiss);

void BM_OndrilToNorm(benchmark::State& state) {
  uint32_t r = 0;
  float v = 0.37f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(od::to_norm(r, v));
    r = r == 500 ? 0 : r + 1;
    v = v > 1000.0f ? 0.37f : v * 1.7f;
  }
}
BENCHMARK(BM_OndrilToNorm);

void BM_OndrilModRowsAllSlots(benchmark::State& state) {
  dsp::ParamMap map;
  for (uint32_t s = 0; s < 32; ++s) {
    const std::string p = "mod" + std::to_string(s + 1) + "_";
    map[p + "src"] = 1 + s % 22;
    map[p + "dst"] = 1 + 4 * s;
    map[p + "amt"] = 0.25;
    map[p + "via"] = s % 3;
  }
  for (auto _ : state) {
    auto rows = od::mod_rows(map);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_OndrilModRowsAllSlots);

}  // namespace
