#pragma once
// Runs one unit of the synth's effect rack over 1024-frame stereo noise blocks at 48 kHz in
// chunks and reports CPU time as a fraction of real time ("rt_fraction"); and the unit's cost
// over silence after a burst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/ondril/fx/unit.h"

namespace bench {

inline void run_unit_block(dsp::ondril::fx::Unit& u, const std::vector<float>& p, std::vector<float>& l,
                           std::vector<float>& r, uint32_t chunk, const dsp::ondril::fx::RunCtx& ctx) {
  for (size_t i = 0; i < l.size(); i += chunk) {
    const size_t n = std::min<size_t>(chunk, l.size() - i);
    u.run(p, std::span<float>(l).subspan(i, n), std::span<float>(r).subspan(i, n), ctx);
  }
}

// `u` prepared and configured by the caller.
inline void run_unit(benchmark::State& state, dsp::ondril::fx::Unit& u, const std::vector<float>& p, uint32_t chunk) {
  constexpr uint32_t kFrames = 1024;
  constexpr float kRate = 48000.0f;
  const dsp::ProcessCtx block{};
  const dsp::ondril::fx::RunCtx ctx{block, kRate, 220.0f};
  std::vector<float> l(kFrames), r(kFrames), src(kFrames * 16);
  uint32_t seed = 1;
  fill_noise(seed, src.data(), src.size());
  size_t k = 0;
  for (auto _ : state) {
    std::copy_n(src.data() + (k % 8) * 2 * kFrames, kFrames, l.data());
    std::copy_n(src.data() + ((k % 8) * 2 + 1) * kFrames, kFrames, r.data());
    ++k;
    run_unit_block(u, p, l, r, chunk, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The first and last of 10 s of silence after a 1 s burst (tail_after_burst_of).
inline void unit_tail_after_burst(benchmark::State& state, dsp::ondril::fx::Unit& u, const std::vector<float>& p,
                                  uint32_t chunk) {
  const dsp::ProcessCtx block{};
  const dsp::ondril::fx::RunCtx ctx{block, 48000.0f, 220.0f};
  tail_after_burst_of(
      state, [&] { u.reset(); },
      [&](std::vector<float>& l, std::vector<float>& r) { run_unit_block(u, p, l, r, chunk, ctx); });
}

}  // namespace bench
