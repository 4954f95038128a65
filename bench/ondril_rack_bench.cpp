// The synth's effect rack: CPU of `Rack::process` for a 1024-frame stereo block at 48 kHz in
// 16-frame chunks, as a fraction of real time: (a) every unit off (the chain loop alone), (b)
// all 17 slots on with a light gain unit in each (the rack's own cost beside its units), (c)
// the same while every unit fades and the order dips.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/noise.h"
#include "engine/dsp/ondril/fx/rack.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace od = dsp::ondril;

constexpr uint32_t kFrames = 1024;
constexpr uint32_t kChunk = 16;
constexpr float kRate = 48000.0f;

class Gain final : public fx::Unit {
 public:
  void prepare(uint32_t, float) override {}
  void reset() override {}
  void run(std::span<const float>, std::span<float> l, std::span<float> r, const fx::RunCtx&) override {
    for (float& v : l) v *= -0.99f;
    for (float& v : r) v *= -0.99f;
  }
};

enum Case { kAllOff, kAllOn, kFading };

void BM_EffectRack(benchmark::State& state) {
  const Case which = Case(state.range(0));
  fx::Units units;
  for (auto& u : units) u = std::make_unique<Gain>();
  fx::Rack rack(std::move(units));
  rack.prepare(kChunk, kRate);
  std::vector<float> values(od::kRows, 0.0f);
  fx::Order order{}, reversed{};
  for (uint32_t u = 0; u < 17; ++u) {
    order[u] = u;
    reversed[u] = 16 - u;
    values[od::kFxRow + od::FX_START[u]] = which == kAllOff ? 0.0f : 1.0f;
  }
  rack.configure(values, order, false);
  const std::span<const float> fxv = std::span<const float>(values).subspan(od::kFxRow, fx::kRackValues);
  std::vector<float> l(kFrames), r(kFrames), src(kFrames * 2);
  uint32_t seed = 1;
  bench::fill_noise(seed, src.data(), src.size());
  const dsp::ProcessCtx ctx;
  uint64_t block = 0;
  for (auto _ : state) {
    if (which == kFading) {
      // Every block reorders (a dip) and switches every unit (fades both ways).
      rack.configure(values, block % 2 ? order : reversed, true);
      for (uint32_t u = 0; u < 17; ++u) values[od::kFxRow + od::FX_START[u]] = (block + u) % 2 ? 1.0f : 0.0f;
    }
    ++block;
    std::copy_n(src.data(), kFrames, l.data());
    std::copy_n(src.data() + kFrames, kFrames, r.data());
    for (uint32_t i = 0; i < kFrames; i += kChunk)
      rack.process(fxv, std::span<float>(l).subspan(i, kChunk), std::span<float>(r).subspan(i, kChunk), ctx, 220.0f);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EffectRack)->Arg(kAllOff)->Arg(kAllOn)->Arg(kFading)->ArgName("off_on_fading");

}  // namespace
