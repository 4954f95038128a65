// The built-in reverb that the synth's effect rack runs (no device row of its own).
#include <benchmark/benchmark.h>

#include "bench/device_bench.h"
#include "engine/dsp/builtin/reverb.h"

namespace {

void BM_BuiltinReverb(benchmark::State& state) {
  dsp::builtin::Reverb rv;
  bench::run_device(state, rv, {{"mix", 1.0}, {"size", 0.8}});
}
BENCHMARK(BM_BuiltinReverb);

}  // namespace
