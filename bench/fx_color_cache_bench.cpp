// The colour panels' curve cache: one lookup that hits (a map lookup and a copy of 161 points)
// against one that misses and stores a fresh 161-point curve.
#include <benchmark/benchmark.h>

#include "panels/fx/color/curve_cache.h"

namespace {

fx::color::Points curve() {
  fx::color::Points p(161);
  for (size_t i = 0; i < p.size(); ++i) p[i] = {float(i), float(i) * 0.5f};
  return p;
}

void BM_FxColorCacheHit(benchmark::State& state) {
  const uint64_t key = fx::color::slot("plugin", 10);
  fx::color::cached(key, 1, curve);
  for (auto _ : state) benchmark::DoNotOptimize(fx::color::cached(key, 1, curve).size());
}
BENCHMARK(BM_FxColorCacheHit);

void BM_FxColorCacheMiss(benchmark::State& state) {
  const uint64_t key = fx::color::slot("plugin", 11);
  uint64_t hash = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fx::color::cached(key, ++hash, curve).size());
}
BENCHMARK(BM_FxColorCacheMiss);

}  // namespace
