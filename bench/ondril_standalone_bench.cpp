// The seven rack units as devices of their own, through `Processor::process` with 1024-frame
// stereo blocks at 48 kHz, as a fraction of real time: each at its defaults and at its heaviest
// setting; and `set_params` with the whole map, in microseconds per call.
#include <benchmark/benchmark.h>


#include "bench/device_bench.h"
#include "engine/dsp/ondril/fx/standalone.h"
#include "engine/dsp/registry.h"

namespace {

struct Setting {
  const char* id;
  dsp::ParamMap heavy;
  bool sidechain = false;
};

const Setting kSettings[] = {
    {"ott", {{"amount", 1.0}}},
    {"pump", {{"trigger", 1.0}}, true},
    {"gater", {{"pattern", 7.0}}},
    {"shimmer", {{"size", 1.0}, {"mod", 1.0}}},
    {"shifter", {{"feedback", 0.9}, {"spread", 1.0}}},
    {"autowah", {{"res", 1.0}}},
    {"distortion", {{"quality", 2.0}, {"bands", 1.0}}},
};

void BM_Standalone(benchmark::State& state) {
  const Setting& s = kSettings[state.range(0)];
  const bool heavy = state.range(1) != 0;
  auto p = dsp::create(s.id);
  state.SetLabel(std::string(s.id) + (heavy ? " heaviest" : " defaults"));
  bench::run_device(state, *p, heavy ? s.heavy : dsp::ParamMap{}, heavy && s.sidechain);
}
BENCHMARK(BM_Standalone)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 1}});

void BM_StandaloneSetParams(benchmark::State& state) {
  const Setting& s = kSettings[state.range(0)];
  auto p = dsp::create(s.id);
  p->prepare(1024, 48000.0f);
  const dsp::ParamMap full = dsp::defaults_of(dsp::builtin_info(s.id)->params);
  state.SetLabel(s.id);
  for (auto _ : state) p->set_params(full);
  state.counters["us_per_call"] =
      benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StandaloneSetParams)->DenseRange(0, 6);

}  // namespace
