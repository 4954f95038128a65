#include <benchmark/benchmark.h>

#include "bench/device_bench.h"
#include "engine/dsp/more/multiband.h"

namespace {

void BM_Multiband(benchmark::State& state) {
  dsp::more::Multiband mb;
  bench::run_device(state, mb, {{"low_threshold_db", -30.0}, {"mid_threshold_db", -30.0}});
}
BENCHMARK(BM_Multiband);

// With a key every band's detector runs the key's own copy of the crossovers.
void BM_MultibandSidechain(benchmark::State& state) {
  dsp::more::Multiband mb;
  bench::run_device(state, mb, {{"low_threshold_db", -30.0}, {"mid_threshold_db", -30.0}}, true);
}
BENCHMARK(BM_MultibandSidechain);

}  // namespace
