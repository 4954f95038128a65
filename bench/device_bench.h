#pragma once
// Runs a device over 1024-frame stereo blocks at 48 kHz and reports CPU time as a fraction of
// real time ("rt_fraction": 0.001 means 0.1% of one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/noise.h"
#include "engine/dsp/processor.h"

namespace bench {

inline void run_device(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& params,
                       bool sidechain = false) {
  constexpr uint32_t kFrames = 1024;
  constexpr float kRate = 48000.0f;
  p.prepare(kFrames, kRate);
  p.set_params(params);
  std::vector<float> l(kFrames), r(kFrames), sl(kFrames), sr(kFrames);
  uint32_t seed = 1;
  auto fill = [&](std::vector<float>& v) { fill_noise(seed, v.data(), v.size()); };
  fill(sl); fill(sr);
  dsp::ProcessCtx ctx;
  ctx.sample_rate = kRate;
  if (sidechain) ctx.sidechain = dsp::Sidechain{sl, sr};
  // Fresh input every block without timing the noise generator: copy from prepared blocks.
  std::vector<float> src_l(kFrames * 8), src_r(kFrames * 8);
  fill(src_l); fill(src_r);
  size_t k = 0;
  for (auto _ : state) {
    std::copy_n(src_l.data() + (k % 8) * kFrames, kFrames, l.data());
    std::copy_n(src_r.data() + (k % 8) * kFrames, kFrames, r.data());
    ++k;
    p.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
    ctx.position += kFrames;
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace bench
