// The synth rack's distortion unit: CPU of `Dist::run` for a 1024-frame stereo block at 48 kHz,
// as a fraction of real time, in 16-frame chunks (the rack's) and 64-frame chunks (the
// stand-alone device's): the direct path, 2x and 4x oversampling, and the heaviest setting (4x with
// three bands: six oversamplers of 63- and 33-tap stages and sixteen crossover sections per
// frame); and the first and last of 10 s of silence after a burst at the heaviest setting.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/rack_unit_bench.h"
#include "engine/dsp/ondril/fx/dist.h"

namespace {

namespace fx = dsp::ondril::fx;

enum Setting { kDirect, kQuality1, kHeaviest, kQuality2 };

std::vector<float> params(Setting s) {
  // type tube, drive 24 dB, tone 12 kHz, mix 1, pre 80 Hz, dynamics 0.5, quality, bands, splits.
  std::vector<float> p = {1, 24, 12000, 1, 80, 0.5f, 0, 0, 150, 3000, -12, -6};
  if (s == kQuality1) p[6] = 1;
  if (s == kQuality2) p[6] = 2;
  if (s == kHeaviest) p[6] = 2, p[7] = 1;
  return p;
}

void BM_OndrilDist(benchmark::State& state) {
  const uint32_t chunk = uint32_t(state.range(1));
  const std::vector<float> p = params(Setting(state.range(0)));
  fx::Dist d;
  d.prepare(chunk, 48000.0f);
  d.configure(p);
  bench::run_unit(state, d, p, chunk);
}
BENCHMARK(BM_OndrilDist)
    ->ArgNames({"setting", "chunk"})
    ->Args({kDirect, 16})
    ->Args({kDirect, 64})
    ->Args({kQuality1, 16})
    ->Args({kQuality1, 64})
    ->Args({kHeaviest, 16})
    ->Args({kHeaviest, 64})
    ->Args({kQuality2, 64});

void BM_OndrilDistSilenceTail(benchmark::State& state) {
  const std::vector<float> p = params(kHeaviest);
  fx::Dist d;
  d.prepare(16, 48000.0f);
  d.configure(p);
  bench::unit_tail_after_burst(state, d, p, 16);
}
BENCHMARK(BM_OndrilDistSilenceTail)->Iterations(2);

}  // namespace
