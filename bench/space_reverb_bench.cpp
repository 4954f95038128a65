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

namespace {

// The oversampler's run forms on a stereo pair as the saturator drives them: per 256-frame chunk
// the down chains of one chunk in the pass of the up chains of the next (four chains at once),
// or up and down one after the other (two at once); time per input frame of the pair. Mode 2
// times the four-chain pass alone, four times a block.
void BM_OversamplerPairRuns(benchmark::State& state) {
  const uint32_t factor = uint32_t(state.range(0));
  const bool piped = state.range(1) != 0;
  const bool only_four = state.range(1) == 2;
  constexpr uint32_t kChunk = 256;
  dsp::color::Oversampler a, b;
  a.set(factor, kRate);
  b.set(factor, kRate);
  std::vector<float> l(kFrames), r(kFrames), out_l(kFrames), out_r(kFrames);
  uint32_t seed = 1;
  bench::fill_noise(seed, l.data(), kFrames);
  bench::fill_noise(seed, r.data(), kFrames);
  std::vector<float> ua(4 * kChunk), ub(4 * kChunk), na(4 * kChunk), nb(4 * kChunk);
  for (auto _ : state) {
    if (only_four) {
      for (uint32_t at = 0; at < kFrames; at += kChunk) {
        dsp::color::Oversampler::down_up_run2(a, b, ua.data(), ub.data(), kChunk, out_l.data() + at,
                                              out_r.data() + at, l.data() + at, r.data() + at, na.data(), nb.data());
        std::swap(ua, na);
        std::swap(ub, nb);
      }
      benchmark::DoNotOptimize(out_l.data());
      continue;
    }
    dsp::color::Oversampler::up_run2(a, b, l.data(), r.data(), kChunk, ua.data(), ub.data());
    for (uint32_t at = 0; at < kFrames; at += kChunk) {
      const bool more = at + kChunk < kFrames;
      if (piped && more) {
        dsp::color::Oversampler::down_up_run2(a, b, ua.data(), ub.data(), kChunk, out_l.data() + at,
                                              out_r.data() + at, l.data() + at + kChunk, r.data() + at + kChunk,
                                              na.data(), nb.data());
        std::swap(ua, na);
        std::swap(ub, nb);
      } else {
        dsp::color::Oversampler::down_run2(a, b, ua.data(), ub.data(), kChunk, out_l.data() + at, out_r.data() + at);
        if (more) dsp::color::Oversampler::up_run2(a, b, l.data() + at + kChunk, r.data() + at + kChunk, kChunk,
                                                   ua.data(), ub.data());
      }
    }
    benchmark::DoNotOptimize(out_l.data());
    benchmark::DoNotOptimize(out_r.data());
  }
  state.counters["per_frame"] =
      benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OversamplerPairRuns)->ArgsProduct({{2, 4}, {0, 1, 2}})->ArgNames({"factor", "piped"});

}  // namespace
