// The reverb "reverb": each algorithm at its defaults, the heaviest setting, and the cost of the
// tail over 10 s of silence after a burst (which must stay flat: no subnormal slow-down). Also the
// oversampler alone, per input sample.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/params.h"
#include "engine/dsp/space/reverb.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

dsp::ParamMap reverb_map(std::initializer_list<std::pair<const char*, double>> overrides) {
  dsp::ParamMap m = dsp::defaults_of(dsp::space::kReverbParams);
  for (const auto& [k, v] : overrides) m[k] = v;
  return m;
}

void BM_Reverb(benchmark::State& state) {
  dsp::space::Reverb rv;
  bench::run_device(state, rv, reverb_map({{"algo", double(state.range(0))}}));
}
BENCHMARK(BM_Reverb)->DenseRange(0, 5)->ArgName("algo");

void BM_ReverbHeaviest(benchmark::State& state) {
  dsp::space::Reverb rv;
  bench::run_device(state, rv,
                    reverb_map({{"algo", 5}, {"mod_depth", 1}, {"early", 0.5}, {"duck", 1}, {"high_cut", 8000}}));
}
BENCHMARK(BM_ReverbHeaviest);

// A 1 s noise burst, then 10 s of silence: the CPU of the first and the last second of silence.
void BM_ReverbTailAfterBurst(benchmark::State& state) {
  dsp::space::Reverb rv;
  bench::tail_after_burst(state, rv, reverb_map({{"algo", double(state.range(0))}}));
}
BENCHMARK(BM_ReverbTailAfterBurst)->Arg(1)->Arg(5)->ArgName("algo")->Iterations(2)->Unit(benchmark::kMillisecond);

// The oversampler alone: up, an identity stage and down for every sub-sample of each input
// sample; time per input sample.
void BM_Oversampler(benchmark::State& state) {
  const uint32_t factor = uint32_t(state.range(0));
  dsp::color::Oversampler os;
  os.set(factor, kRate);
  std::vector<float> x(kFrames);
  uint32_t seed = 1;
  bench::fill_noise(seed, x.data(), kFrames);
  for (auto _ : state) {
    for (float& v : x) {
      float keep = 0.0f;
      for (uint32_t j = 0; j < factor; ++j) {
        const float w = os.down(os.up(j, v));
        if (j == 0) keep = w;
      }
      v = keep;
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["per_sample"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Oversampler)->Arg(2)->Arg(4)->ArgName("factor");

}  // namespace
