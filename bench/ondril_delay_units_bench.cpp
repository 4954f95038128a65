// The synth rack's delay-based units: CPU of `run` for a 1024-frame stereo block at 48 kHz in
// 16-frame chunks (the rack's), as a fraction of real time, at their heaviest settings: the
// delay with diffusion 1, ping-pong and feedback 0.95; the phaser with 8 stages; the chorus (two
// voices, four interpolated reads per frame); the flanger; the dimension (eight reads); and the
// first and last of 10 s of silence after a burst for each.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/rack_unit_bench.h"
#include "engine/dsp/ondril/fx/delay.h"
#include "engine/dsp/ondril/fx/dimension.h"
#include "engine/dsp/ondril/fx/mod_delay.h"
#include "engine/dsp/ondril/fx/phaser.h"

namespace {

namespace fx = dsp::ondril::fx;

constexpr uint32_t kChunk = 16;

struct Setting {
  std::function<std::unique_ptr<fx::Unit>()> make;
  std::vector<float> params;
};

// 0 delay, 1 phaser, 2 chorus, 3 flanger, 4 dimension
const Setting& setting(int64_t which) {
  static const Setting settings[] = {
      {[] { return std::make_unique<fx::Delay>(); }, {350, 0, 0.95f, 1, 150, 7000, 0.5f, 1, 0.5f}},
      {[] { return std::make_unique<fx::Phaser>(); }, {0.4f, 0.7f, 900, 0.4f, 0.5f, 8}},
      {[] { return std::make_unique<fx::ModDelay>(2); }, {0.6f, 3, 12, 0.3f, 0.4f}},
      {[] { return std::make_unique<fx::ModDelay>(1); }, {0.25f, 2, 1.5f, 0.5f, 0.5f}},
      {[] { return std::make_unique<fx::Dimension>(); }, {0.6f, 0.35f, 0.6f}},
  };
  return settings[which];
}

void BM_OndrilDelayUnit(benchmark::State& state) {
  const Setting& s = setting(state.range(0));
  auto u = s.make();
  u->prepare(kChunk, 48000.0f);
  bench::run_unit(state, *u, s.params, kChunk);
}
BENCHMARK(BM_OndrilDelayUnit)->ArgName("unit")->DenseRange(0, 4);

void BM_OndrilDelayUnitSilenceTail(benchmark::State& state) {
  const Setting& s = setting(state.range(0));
  auto u = s.make();
  u->prepare(kChunk, 48000.0f);
  bench::unit_tail_after_burst(state, *u, s.params, kChunk);
}
BENCHMARK(BM_OndrilDelayUnitSilenceTail)->ArgName("unit")->DenseRange(0, 4)->Iterations(1);

}  // namespace
