// Cabinet filtering and learned models: the minimum-phase FIR of the guitar prior at 1024, 2048
// and 8192 taps, offline convolution of 14.76 s at 48 kHz with 1024 and 2048 taps, and
// unpacking a gru of width 64 with 8192 cabinet taps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/kavori/cab/convolve.h"
#include "engine/kavori/cab/min_phase.h"
#include "engine/kavori/cab/prior.h"
#include "engine/kavori/neural/model.h"
#include "engine/util/base64.h"
#include "tests/support/nam_fixtures.h"

namespace {

void BM_CabMinPhase(benchmark::State& state) {
  const std::vector<float> curve = kavori::cab::prior(false);
  for (auto _ : state) benchmark::DoNotOptimize(kavori::cab::min_phase(curve, size_t(state.range(0)), 48000.0f));
}
BENCHMARK(BM_CabMinPhase)->Arg(1024)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_CabConvolve(benchmark::State& state) {
  std::vector<float> signal(size_t(14.76 * 48000.0));
  for (size_t i = 0; i < signal.size(); ++i) signal[i] = float(std::sin(0.013 * double(i)));
  const std::vector<float> ir = kavori::cab::min_phase(kavori::cab::prior(false), size_t(state.range(0)), 48000.0f);
  for (auto _ : state) benchmark::DoNotOptimize(kavori::cab::convolve(signal, ir));
}
BENCHMARK(BM_CabConvolve)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_LearnedUnpackGru64(benchmark::State& state) {
  kavori::neural::Learned l;
  l.arch = {kavori::neural::net::Kind::Gru, 1, 64, 0, {}};
  l.in_gain = {1.0f};
  l.cab_taps = 8192;
  std::vector<float> v(kavori::neural::network_values(l.arch) + l.cab_taps, 0.01f);
  l.weights = kst::nam_fixture::packed(v);
  for (auto _ : state) benchmark::DoNotOptimize(kavori::neural::Model::unpack(l));
}
BENCHMARK(BM_LearnedUnpackGru64)->Unit(benchmark::kMicrosecond);

}  // namespace
