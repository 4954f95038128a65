// The flanger "flanger" at its defaults and at its heaviest (through-zero on, spread 90,
// feedback 0.95, locked to the song at 120 BPM), the tremolo "tremolo" at its defaults, and the
// CPU of both over silence after a burst, which must stay flat.
#include <benchmark/benchmark.h>

#include "bench/device_bench.h"
#include "engine/dsp/modfx/flanger.h"
#include "engine/dsp/modfx/tremolo.h"
#include "engine/dsp/params.h"

namespace {

dsp::ParamMap with(std::span<const dsp::ParamSpec> rows, std::initializer_list<std::pair<const char*, double>> over) {
  dsp::ParamMap m = dsp::defaults_of(rows);
  for (const auto& [k, v] : over) m[k] = v;
  return m;
}

dsp::ParamMap flanger_map(int setting) {
  if (setting == 1)
    return with(dsp::modfx::kFlangerParams, {{"through_zero", 1}, {"spread", 90}, {"feedback", 0.95}, {"sync", 1}});
  return with(dsp::modfx::kFlangerParams, {});
}

// 0 defaults, 1 heaviest (the block context's tempo is 120 BPM).
void BM_Flanger(benchmark::State& state) {
  dsp::modfx::Flanger f;
  bench::run_device(state, f, flanger_map(int(state.range(0))));
}
BENCHMARK(BM_Flanger)->DenseRange(0, 1)->ArgName("setting");

void BM_Tremolo(benchmark::State& state) {
  dsp::modfx::Tremolo t;
  bench::run_device(state, t, with(dsp::modfx::kTremoloParams, {}));
}
BENCHMARK(BM_Tremolo);

void BM_FlangerTailAfterBurst(benchmark::State& state) {
  dsp::modfx::Flanger f;
  bench::tail_after_burst(state, f, flanger_map(1));
}
BENCHMARK(BM_FlangerTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_TremoloTailAfterBurst(benchmark::State& state) {
  dsp::modfx::Tremolo t;
  bench::tail_after_burst(state, t, with(dsp::modfx::kTremoloParams, {{"shape", 2}, {"depth", 1}}));
}
BENCHMARK(BM_TremoloTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
