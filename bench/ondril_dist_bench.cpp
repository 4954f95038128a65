// The synth rack's distortion unit: CPU of `Dist::run` for a 1024-frame stereo block at 48 kHz,
// as a fraction of real time, in 16-frame chunks (the rack's) and 64-frame chunks (the
// stand-alone device's): the direct path, 2x oversampling, and the heaviest setting (4x with
// three bands: six oversamplers of 63- and 33-tap stages and sixteen crossover sections per
// frame); and the first and last of 10 s of silence after a burst at the heaviest setting.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/ondril/fx/dist.h"

namespace {

namespace fx = dsp::ondril::fx;

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

enum Setting { kDirect, kQuality1, kHeaviest };

std::vector<float> params(Setting s) {
  // type tube, drive 24 dB, tone 12 kHz, mix 1, pre 80 Hz, dynamics 0.5, quality, bands, splits.
  std::vector<float> p = {1, 24, 12000, 1, 80, 0.5f, 0, 0, 150, 3000, -12, -6};
  if (s == kQuality1) p[6] = 1;
  if (s == kHeaviest) p[6] = 2, p[7] = 1;
  return p;
}

void run_block(fx::Dist& d, const std::vector<float>& p, std::vector<float>& l, std::vector<float>& r, uint32_t chunk,
               const fx::RunCtx& ctx) {
  for (uint32_t i = 0; i < kFrames; i += chunk)
    d.run(p, std::span<float>(l).subspan(i, chunk), std::span<float>(r).subspan(i, chunk), ctx);
}

void BM_OndrilDist(benchmark::State& state) {
  const Setting setting = Setting(state.range(0));
  const uint32_t chunk = uint32_t(state.range(1));
  fx::Dist d;
  d.prepare(chunk, kRate);
  const std::vector<float> p = params(setting);
  d.configure(p);
  const dsp::ProcessCtx block{};
  const fx::RunCtx ctx{block, kRate, 220.0f};
  std::vector<float> l(kFrames), r(kFrames), src(kFrames * 16);
  uint32_t seed = 1;
  bench::fill_noise(seed, src.data(), src.size());
  size_t k = 0;
  for (auto _ : state) {
    std::copy_n(src.data() + (k % 8) * 2 * kFrames, kFrames, l.data());
    std::copy_n(src.data() + ((k % 8) * 2 + 1) * kFrames, kFrames, r.data());
    ++k;
    run_block(d, p, l, r, chunk, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OndrilDist)
    ->ArgNames({"setting", "chunk"})
    ->Args({kDirect, 16})
    ->Args({kDirect, 64})
    ->Args({kQuality1, 16})
    ->Args({kQuality1, 64})
    ->Args({kHeaviest, 16})
    ->Args({kHeaviest, 64});

void BM_OndrilDistSilenceTail(benchmark::State& state) {
  fx::Dist d;
  d.prepare(16, kRate);
  const std::vector<float> p = params(kHeaviest);
  d.configure(p);
  const dsp::ProcessCtx block{};
  const fx::RunCtx ctx{block, kRate, 220.0f};
  bench::tail_after_burst_of(
      state, [&] { d.reset(); }, [&](std::vector<float>& l, std::vector<float>& r) { run_block(d, p, l, r, 16, ctx); });
}
BENCHMARK(BM_OndrilDistSilenceTail)->Iterations(2);

}  // namespace
