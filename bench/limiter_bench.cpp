// The limiter per 1024-frame block, at 48 kHz through the shared helper and at 192 kHz, where the
// look-ahead window is four times longer (960 samples).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/builtin/limiter.h"

namespace {

void BM_Limiter48k(benchmark::State& state) {
  dsp::builtin::Limiter lim;
  bench::run_device(state, lim, {{"gain_db", 12.0}});
}
BENCHMARK(BM_Limiter48k);

void BM_Limiter192k(benchmark::State& state) {
  constexpr uint32_t kFrames = 1024;
  constexpr float kRate = 192000.0f;
  dsp::builtin::Limiter lim;
  lim.prepare(kFrames, kRate);
  lim.set_params({{"gain_db", 12.0}});
  std::vector<float> src(kFrames * 8), l(kFrames), r(kFrames);
  uint32_t seed = 1;
  for (auto& x : src) {
    seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5;
    x = 0.5f * (float(seed) / 4294967296.0f - 0.5f);
  }
  size_t k = 0;
  for (auto _ : state) {
    std::copy_n(src.data() + (k % 8) * kFrames, kFrames, l.data());
    std::copy_n(src.data() + ((k + 3) % 8) * kFrames, kFrames, r.data());
    ++k;
    lim.process(l.data(), r.data(), kFrames, dsp::ProcessCtx{});
    benchmark::DoNotOptimize(l.data());
  }
  // Real time of one block at 192 kHz.
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Limiter192k);

}  // namespace
