// Learned amp models: `Rt::tick` for one second of 48 kHz audio per iteration (`rt` = the
// fraction of one core in real time) for tcns of width 8 and 32 (kernel 3, 4 layers), the
// heaviest tcn the cost cap accepts (width 64, kernel 3, 4 layers: 49,793 weights), and grus of
// width 16 and 64; and building the channel pair for the standard-size NAM capture at a 44.1 kHz
// host (network build and warm-up, cabinet design, two bridges).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/kavori/neural/infer/rt.h"
#include "engine/kavori/rig/learned_rt.h"
#include "engine/util/base64.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::neural::net::Arch;
using kavori::neural::net::Kind;

kavori::neural::Model model_of(const Arch& arch) {
  kavori::neural::Learned l;
  l.arch = arch;
  l.in_gain.assign(arch.inputs, 1.0f);
  l.cab_taps = 1024;
  std::vector<float> w = kst::nam_fixture::random_weights(kavori::neural::network_values(arch) + 1024, 5);
  for (float& v : w) v *= 0.2f;
  l.weights = kst::nam_fixture::packed(w);
  return *kavori::neural::Model::unpack(l);
}

void BM_LearnedTick(benchmark::State& state, Arch arch) {
  kavori::neural::infer::Rt rt(model_of(arch));
  std::vector<float> in(48000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * float(std::sin(0.02 * double(i)));
  float sink = 0;
  for (auto _ : state) {
    for (float x : in) {
      const std::array<float, 2> f{x, x};
      sink += rt.tick(f);
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["rt"] = benchmark::Counter(double(state.iterations()),
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(BM_LearnedTick, tcn_8, Arch{Kind::Tcn, 2, 8, 3, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnedTick, tcn_32, Arch{Kind::Tcn, 2, 32, 3, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnedTick, tcn_64_limit, Arch{Kind::Tcn, 1, 64, 3, {1, 2, 4, 8}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnedTick, gru_16, Arch{Kind::Gru, 2, 16, 0, {}})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LearnedTick, gru_64, Arch{Kind::Gru, 2, 64, 0, {}})->Unit(benchmark::kMillisecond);

void BM_LearnedPairFromNam(benchmark::State& state) {
  auto cap = kavori::nam::Capture::parse(kst::nam_fixture::standard_wavenet(), "/caps/standard.nam");
  const kavori::Rig rig = kavori::Rig::from_nam(*cap, kavori::Instrument::Guitar, kavori::CabChoice::On);
  for (auto _ : state) benchmark::DoNotOptimize(kavori::rig::LearnedRt::build(rig, 44100.0f));
}
BENCHMARK(BM_LearnedPairFromNam)->Unit(benchmark::kMillisecond);

}  // namespace
