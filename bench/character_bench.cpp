// The character devices at work: the opto and FET compressing, the clipper at shape 0.3 (its
// soft knee on the four-times path is the heaviest case), the amp in each voicing.
#include <string_view>

#include "bench/device_bench.h"
#include "engine/dsp/registry.h"
#include "tests/support/device_rig.h"

namespace {

void run(benchmark::State& state, std::string_view id, const dsp::ParamMap& overrides) {
  auto dev = dsp::create(id);
  bench::run_device(state, *dev, testing_support::defaults_with(id, overrides));
}

void BM_Opto(benchmark::State& s) { run(s, "opto", {{"peak_reduction", 0.8}}); }
void BM_Fet(benchmark::State& s) { run(s, "fet", {{"input_db", 24.0}}); }
void BM_FetAll(benchmark::State& s) { run(s, "fet", {{"input_db", 24.0}, {"all", 1.0}}); }
void BM_ClipperSoft(benchmark::State& s) { run(s, "clipper", {{"shape", 0.3}, {"input_db", 12.0}}); }
void BM_ClipperHard(benchmark::State& s) { run(s, "clipper", {{"shape", 0.0}, {"input_db", 12.0}}); }
void BM_AmpClean(benchmark::State& s) { run(s, "amp", {{"model", 0.0}}); }
void BM_AmpHighGain(benchmark::State& s) { run(s, "amp", {{"model", 2.0}}); }

BENCHMARK(BM_Opto);
BENCHMARK(BM_Fet);
BENCHMARK(BM_FetAll);
BENCHMARK(BM_ClipperSoft);
BENCHMARK(BM_ClipperHard);
BENCHMARK(BM_AmpClean);
BENCHMARK(BM_AmpHighGain);

}  // namespace
