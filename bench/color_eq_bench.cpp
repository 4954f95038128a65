// The tube EQ and the bass enhancer per 1024-frame stereo block at 48 kHz, as a fraction of real
// time: each at its defaults, and while its smoothed values glide (the targets swap every block,
// so the tube EQ's curve re-designs its sections every 32 frames at drive 1, and the bass
// enhancer's crossover re-designs its twelve sections every 32 frames).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/color/bassenh.h"
#include "engine/dsp/color/tubeeq.h"
#include "engine/dsp/params.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

dsp::ParamMap map_of(std::span<const dsp::ParamSpec> rows, std::initializer_list<std::pair<const char*, double>> o) {
  dsp::ParamMap m = dsp::defaults_of(rows);
  for (const auto& [k, v] : o) m[k] = v;
  return m;
}

// Swaps between two maps before every block, so that every smoother keeps moving.
void run_gliding(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& a, const dsp::ParamMap& b) {
  p.prepare(kFrames, kRate);
  p.set_params(a);
  std::vector<float> l(kFrames), r(kFrames), src_l(kFrames * 8), src_r(kFrames * 8);
  uint32_t seed = 1;
  bench::fill_noise(seed, src_l.data(), src_l.size());
  bench::fill_noise(seed, src_r.data(), src_r.size());
  dsp::ProcessCtx ctx;
  size_t k = 0;
  for (auto _ : state) {
    p.set_params(k % 2 ? a : b);
    std::copy_n(src_l.data() + (k % 8) * kFrames, kFrames, l.data());
    std::copy_n(src_r.data() + (k % 8) * kFrames, kFrames, r.data());
    ++k;
    p.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TubeEq(benchmark::State& state) {
  dsp::color::tubeeq::TubeEq d;
  bench::run_device(state, d, map_of(dsp::color::tubeeq::kTubeEqParams, {}));
}
BENCHMARK(BM_TubeEq);

void BM_TubeEqGliding(benchmark::State& state) {
  using dsp::color::tubeeq::kTubeEqParams;
  const dsp::ParamMap a = map_of(kTubeEqParams, {{"low_freq", 0}, {"low_boost_db", 0}, {"low_atten_db", 0},
                                                 {"high_freq", 0}, {"high_boost_db", 0}, {"high_bw", 0},
                                                 {"high_atten_freq", 0}, {"high_atten_db", 0}, {"drive", 1},
                                                 {"output_db", -6}});
  const dsp::ParamMap b = map_of(kTubeEqParams, {{"low_freq", 3}, {"low_boost_db", 12}, {"low_atten_db", 12},
                                                 {"high_freq", 6}, {"high_boost_db", 12}, {"high_bw", 1},
                                                 {"high_atten_freq", 2}, {"high_atten_db", 12}, {"drive", 1},
                                                 {"output_db", 6}});
  dsp::color::tubeeq::TubeEq d;
  run_gliding(state, d, a, b);
}
BENCHMARK(BM_TubeEqGliding);

void BM_BassEnh(benchmark::State& state) {
  dsp::color::bassenh::BassEnh d;
  bench::run_device(state, d, map_of(dsp::color::bassenh::kBassEnhParams, {}));
}
BENCHMARK(BM_BassEnh);

void BM_BassEnhGliding(benchmark::State& state) {
  using dsp::color::bassenh::kBassEnhParams;
  dsp::color::bassenh::BassEnh d;
  run_gliding(state, d, map_of(kBassEnhParams, {{"freq", 40}}), map_of(kBassEnhParams, {{"freq", 250}}));
}
BENCHMARK(BM_BassEnhGliding);

}  // namespace
