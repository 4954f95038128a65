// The chord device's description of the default model per call (24 voicings and spellings), and
// "lumare_set" with a set and 12 custom numerals (which answers the description as well).
#include <benchmark/benchmark.h>

#include "engine/commands/lumare/describe.h"
#include "engine/commands/lumare/handler.h"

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

void lumare_set(benchmark::State& state) {
  const commands::Json args = {
      {"set", "Deep House"},
      {"chords", {"i7", "iv7", "v7", "bVImaj7", "bVII7", "ii7", "IV", "V7", "iii", "vi", "I", "bIII"}}};
  for (auto _ : state) {
    model::Plugin m;
    m.instance_id = "plugin";
    m.device_id = "lumare";
    commands::Outcome o = commands::lumare::plugin_command("lumare_set", args, m);
    benchmark::DoNotOptimize(o);
  }
}
BENCHMARK(lumare_set)->Unit(benchmark::kMicrosecond);

}  // namespace
