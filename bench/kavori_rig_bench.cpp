// Rig documents: reading and writing a rig that carries the standard-size NAM capture (about
// 75 kB of Base64 weights), and building the eight factory rigs.
#include <benchmark/benchmark.h>

#include "engine/kavori/rig.h"
#include "tests/support/nam_fixtures.h"

namespace {

kavori::Rig nam_rig() {
  auto cap = kavori::nam::Capture::parse(kst::nam_fixture::standard_wavenet(), "/caps/standard.nam");
  return kavori::Rig::from_nam(*cap, kavori::Instrument::Guitar, kavori::CabChoice::Auto);
}

void BM_KavoriRigParse(benchmark::State& state) {
  const std::string text = nam_rig().to_state();
  for (auto _ : state) benchmark::DoNotOptimize(kavori::Rig::parse(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_KavoriRigParse)->Unit(benchmark::kMicrosecond);

void BM_KavoriRigToState(benchmark::State& state) {
  const kavori::Rig rig = nam_rig();
  for (auto _ : state) benchmark::DoNotOptimize(rig.to_state());
}
BENCHMARK(BM_KavoriRigToState)->Unit(benchmark::kMicrosecond);

void BM_KavoriFactory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kavori::factory());
}
BENCHMARK(BM_KavoriFactory)->Unit(benchmark::kMicrosecond);

}  // namespace
