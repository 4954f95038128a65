#pragma once
// Runs a device over 1024-frame stereo blocks at 48 kHz and reports CPU time as a fraction of
// real time ("rt_fraction": 0.001 means 0.1% of one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

#include "bench/noise.h"
#include "engine/dsp/processor.h"

namespace bench {

// How the blocks run: with a sidechain of its own noise, on a running transport, and with a hook
// called before every block.
struct RunOptions {
  bool sidechain = false;
  bool playing = false;
  std::function<void()> before_block = {};
};

inline void run_device(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& params,
                       const RunOptions& opts) {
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
  ctx.playing = opts.playing;
  if (opts.sidechain) ctx.sidechain = dsp::Sidechain{sl, sr};
  // Fresh input every block without timing the noise generator: copy from prepared blocks.
  std::vector<float> src_l(kFrames * 8), src_r(kFrames * 8);
  fill(src_l); fill(src_r);
  size_t k = 0;
  for (auto _ : state) {
    std::copy_n(src_l.data() + (k % 8) * kFrames, kFrames, l.data());
    std::copy_n(src_r.data() + (k % 8) * kFrames, kFrames, r.data());
    ++k;
    if (opts.before_block) opts.before_block();
    p.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
    ctx.position += kFrames;
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void run_device(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& params,
                       bool sidechain = false) {
  run_device(state, p, params, RunOptions{.sidechain = sidechain});
}

inline double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A 1 s noise burst, then 10 s of silence, through `reset()` and `block(left, right)` (one
// 1024-frame block at 48 kHz in place): the CPU (as a fraction of real time) of the first and of
// the last second of silence, and their ratio, which should stay near 1.
template <class Reset, class Block>
void tail_after_burst_of(benchmark::State& state, Reset&& reset, Block&& block) {
  constexpr uint32_t kFrames = 1024;
  constexpr float kRate = 48000.0f;
  std::vector<float> l(kFrames), r(kFrames);
  constexpr int kBlocksPerSecond = int(kRate) / int(kFrames);
  double first = 0.0, last = 0.0;
  for (auto _ : state) {
    reset();
    uint32_t seed = 1;
    for (int b = 0; b < kBlocksPerSecond; ++b) {
      fill_noise(seed, l.data(), kFrames);
      fill_noise(seed, r.data(), kFrames);
      block(l, r);
    }
    for (int s = 0; s < 10; ++s) {
      const double t0 = thread_seconds();
      for (int b = 0; b < kBlocksPerSecond; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        block(l, r);
        benchmark::DoNotOptimize(l.data());
      }
      const double spent = (thread_seconds() - t0) / (double(kBlocksPerSecond) * kFrames / kRate);
      if (s == 0) first += spent;
      if (s == 9) last += spent;
    }
  }
  const double n = double(state.iterations());
  state.counters["first_s_rt"] = first / n;
  state.counters["last_s_rt"] = last / n;
  state.counters["last_over_first"] = first > 0.0 ? last / first : 0.0;
}

// The same for a device.
inline void tail_after_burst(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& m) {
  p.prepare(1024, 48000.0f);
  p.set_params(m);
  const dsp::ProcessCtx ctx;
  tail_after_burst_of(
      state, [&] { p.reset(); },
      [&](std::vector<float>& l, std::vector<float>& r) { p.process(l.data(), r.data(), uint32_t(l.size()), ctx); });
}

}  // namespace bench
