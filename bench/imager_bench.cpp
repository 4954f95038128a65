/*
 * Times the imager at width 1.5 and mono_below 120 through the shared device runner.
 */
#include <benchmark/benchmark.h>

#include "bench/device_bench.h"
#include "engine/dsp/more/imager.h"

namespace {

void BM_Imager(benchmark::State& state) {
  dsp::more::Imager im;
  bench::run_device(state, im, {{"width", 1.5}, {"mono_below", 120.0}});
}
BENCHMARK(BM_Imager);

}  // namespace
