/*
 * Times the chorus on blocks of noise through bench::run_device, with feedback and wet mix raised.
 */
#include <benchmark/benchmark.h>

#include "bench/device_bench.h"
#include "engine/dsp/more/chorus.h"

namespace {

void BM_Chorus(benchmark::State& state) {
  dsp::more::Chorus ch;
  bench::run_device(state, ch, {{"feedback", 0.4}, {"mix", 0.5}});
}
BENCHMARK(BM_Chorus);

}  // namespace
