// The reverb "reverb": each algorithm at its defaults, the heaviest setting, and the cost of the
// tail over 10 s of silence after a burst (which must stay flat: no subnormal slow-down). Also the
// oversampler alone, per input sample.
#include <benchmark/benchmark.h>

#include <time.h>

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

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A 1 s noise burst, then 10 s of silence: the CPU per block (as a fraction of real time) of
// the first and of the last second of silence, and their ratio, which should stay near 1.
void BM_ReverbTailAfterBurst(benchmark::State& state) {
  dsp::space::Reverb rv;
  rv.prepare(kFrames, kRate);
  rv.set_params(reverb_map({{"algo", double(state.range(0))}}));
  std::vector<float> l(kFrames), r(kFrames);
  dsp::ProcessCtx ctx;
  constexpr int kBlocksPerSecond = int(kRate) / int(kFrames);
  double first = 0.0, last = 0.0;
  for (auto _ : state) {
    rv.reset();
    uint32_t seed = 1;
    for (int b = 0; b < kBlocksPerSecond; ++b) {
      bench::fill_noise(seed, l.data(), kFrames);
      bench::fill_noise(seed, r.data(), kFrames);
      rv.process(l.data(), r.data(), kFrames, ctx);
    }
    for (int s = 0; s < 10; ++s) {
      const double t0 = thread_seconds();
      for (int b = 0; b < kBlocksPerSecond; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        rv.process(l.data(), r.data(), kFrames, ctx);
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
