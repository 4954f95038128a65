// The chord device's description of the default model per call (24 voicings and spellings).
#include <benchmark/benchmark.h>

#include "engine/commands/lumare/describe.h"

namespace {

void lumare_describe(benchmark::State& state) {
  model::Plugin m;
  m.instance_id = "plugin";
  m.device_id = "lumare";
  for (auto _ : state) {
    commands::Json d = commands::lumare::describe(m);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(lumare_describe)->Unit(benchmark::kMicrosecond);

}  // namespace
