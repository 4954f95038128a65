// The synth rack's oversampler: CPU per 1024-frame block at 48 kHz as a fraction of real time,
// one oversampler at 2x and at 4x around a tanh shaper, and the distortion's heaviest case, six
// at 4x (two channels of three bands).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/noise.h"
#include "engine/dsp/common/fast_tanh.h"
#include "engine/dsp/ondril/oversample.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

void rt_fraction(benchmark::State& state) {
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RackOversampler(benchmark::State& state) {
  dsp::ondril::oversample::Oversampler o;
  o.set_factor(uint32_t(state.range(0)));
  std::vector<float> x(kFrames);
  uint32_t seed = 1;
  bench::fill_noise(seed, x.data(), x.size());
  const auto shape = [](float v) { return dsp::common::fast_tanh(4.0f * v); };
  for (auto _ : state) {
    for (float& v : x) v = o.run(v, shape) * 0.5f + 0.1f;
    benchmark::DoNotOptimize(x.data());
  }
  rt_fraction(state);
}
BENCHMARK(BM_RackOversampler)->Arg(2)->Arg(4);

void BM_RackOversamplerStereoBands4x(benchmark::State& state) {
  dsp::ondril::oversample::Rows rows;
  for (auto& row : rows)
    for (auto& o : row) o.set_factor(4);
  std::vector<float> l(kFrames), r(kFrames);
  uint32_t seed = 1;
  bench::fill_noise(seed, l.data(), l.size());
  bench::fill_noise(seed, r.data(), r.size());
  const auto shape = [](float v) { return dsp::common::fast_tanh(4.0f * v); };
  for (auto _ : state) {
    for (uint32_t i = 0; i < kFrames; ++i) {
      float* ch[2] = {&l[i], &r[i]};
      for (int c = 0; c < 2; ++c) {
        float sum = 0.0f;
        for (auto& o : rows[size_t(c)]) sum += o.run(*ch[c], shape);
        *ch[c] = sum * 0.3f + 0.05f;
      }
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  rt_fraction(state);
}
BENCHMARK(BM_RackOversamplerStereoBands4x);

}  // namespace
