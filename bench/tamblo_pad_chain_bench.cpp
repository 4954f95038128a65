// One drum pad chain at its heaviest (all four EQ bands gliding every call, compressor,
// transient shaper, drive with the tube shape and its DC blocker) over 1024-frame stereo blocks at
// 48 kHz, in one call per block and in 64-frame calls (events every 64 frames: the smoothing and
// the EQ design run 16 times as often); the silent tail after a burst; and one `apply_params`.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/tamblo/sampler/kit_bus.h"
#include "engine/dsp/tamblo/sampler/pad_chain.h"

namespace {

namespace tb = dsp::tamblo;
using tb::sampler::PadChain;
using tb::sampler::PadRt;

PadRt heavy(double eq_db) {
  tb::PadValues v;
  for (size_t g : {21, 23, 26, 29}) v[g] = eq_db;
  v[30] = -30;
  v[31] = 6;
  v[35] = 6;
  v[36] = -4;
  v[tb::pad_row::drive] = 0.7;
  v[tb::pad_row::sat_type] = 2;
  return PadRt::from(v);
}

void chain_in_spans(benchmark::State& state, uint32_t span) {
  constexpr uint32_t kFrames = 1024;
  auto chain = std::make_unique<PadChain>();
  chain->prepare(kFrames, 48000.0f);
  // Two settings far apart, swapped every call, so that every EQ gain is always gliding.
  const PadRt a = heavy(12.0), b = heavy(-12.0);
  chain->configure(a);
  std::vector<float> src_l(kFrames * 8), src_r(kFrames * 8), l(kFrames), r(kFrames);
  uint32_t seed = 1;
  bench::fill_noise(seed, src_l.data(), src_l.size());
  bench::fill_noise(seed, src_r.data(), src_r.size());
  dsp::ProcessCtx ctx;
  size_t k = 0, call = 0;
  for (auto _ : state) {
    std::copy_n(src_l.data() + (k % 8) * kFrames, kFrames, l.data());
    std::copy_n(src_r.data() + (k % 8) * kFrames, kFrames, r.data());
    ++k;
    for (uint32_t at = 0; at < kFrames; at += span, ++call)
      benchmark::DoNotOptimize(chain->process(call % 2 ? b : a, l.data() + at, r.data() + at, span, ctx, false));
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TambloPadChainHeaviest1024(benchmark::State& state) { chain_in_spans(state, 1024); }
BENCHMARK(BM_TambloPadChainHeaviest1024);

void BM_TambloPadChainHeaviest64(benchmark::State& state) { chain_in_spans(state, 64); }
BENCHMARK(BM_TambloPadChainHeaviest64);

void BM_TambloPadChainTail(benchmark::State& state) {
  auto chain = std::make_unique<PadChain>();
  const PadRt p = heavy(9.0);
  dsp::ProcessCtx ctx;
  bench::tail_after_burst_of(
      state,
      [&] {
        chain->prepare(1024, 48000.0f);
        chain->reset();
        chain->configure(p);
      },
      [&](std::vector<float>& l, std::vector<float>& r) {
        chain->process(p, l.data(), r.data(), uint32_t(l.size()), ctx, false);
      });
}
BENCHMARK(BM_TambloPadChainTail)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TambloApplyParams(benchmark::State& state) {
  auto bus = std::make_unique<tb::sampler::KitBus>();
  bus->room.prepare(1024, 48000.0f);
  bus->glue.prepare(1024, 48000.0f);
  const tb::Base base;
  dsp::ParamMap m = dsp::defaults_of(tb::KIT_PARAMS);
  int i = 0;
  for (auto _ : state) {
    m.find("room_size")->second = (++i % 10) / 9.0;
    bus->apply_params(base, m);
    benchmark::DoNotOptimize(bus->kit_values.data());
  }
}
BENCHMARK(BM_TambloApplyParams)->Unit(benchmark::kMicrosecond);

}  // namespace
