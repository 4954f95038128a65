// The delay "delay" at its defaults, at its heaviest (tape, wobble, drive, duck, extra width,
// feedback 0.95), as ping-pong and as a three-head space echo; the phaser "phaser" (its twelve
// stages always run, so one setting covers it); the CPU of both over silence after a burst, which
// must stay flat; and the delay's repeat model per call as its panel makes it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/echo/echo.h"
#include "engine/dsp/echo/repeats.h"
#include "engine/dsp/modfx/phaser.h"
#include "engine/dsp/params.h"

namespace {


dsp::ParamMap with(std::span<const dsp::ParamSpec> rows, std::initializer_list<std::pair<const char*, double>> over) {
  dsp::ParamMap m = dsp::defaults_of(rows);
  for (const auto& [k, v] : over) m[k] = v;
  return m;
}

dsp::ParamMap delay_map(int setting) {
  switch (setting) {
    case 1:
      return with(dsp::echo::kEchoParams, {{"style", 1}, {"wobble", 1}, {"saturation", 1}, {"duck", 1}, {"width", 2},
                                           {"feedback", 0.95}});
    case 2: return with(dsp::echo::kEchoParams, {{"style", 4}});
    case 3: return with(dsp::echo::kEchoParams, {{"style", 3}, {"heads", 6}});
    default: return with(dsp::echo::kEchoParams, {});
  }
}

// 0 defaults, 1 heaviest, 2 ping-pong, 3 space echo with heads 6.
void BM_Delay(benchmark::State& state) {
  dsp::echo::Echo e;
  bench::run_device(state, e, delay_map(int(state.range(0))));
}
BENCHMARK(BM_Delay)->DenseRange(0, 3)->ArgName("setting");

void BM_Phaser(benchmark::State& state) {
  dsp::modfx::Phaser p;
  bench::run_device(state, p, with(dsp::modfx::kPhaserParams, {{"stages", 12}, {"feedback", 0.7}, {"depth", 1}}));
}
BENCHMARK(BM_Phaser);

void BM_DelayTailAfterBurst(benchmark::State& state) {
  dsp::echo::Echo e;
  bench::tail_after_burst(state, e, delay_map(1));
}
BENCHMARK(BM_DelayTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PhaserTailAfterBurst(benchmark::State& state) {
  dsp::modfx::Phaser p;
  bench::tail_after_burst(state, p, with(dsp::modfx::kPhaserParams, {{"feedback", 0.9}}));
}
BENCHMARK(BM_PhaserTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

// The repeat list at feedback 0.95 over 16 bars at 120 BPM (32 s), in microseconds per call.
void BM_EchoRepeats(benchmark::State& state) {
  const dsp::ParamMap m = with(dsp::echo::kEchoParams, {{"feedback", 0.95}, {"style", double(state.range(0))}});
  for (auto _ : state) {
    auto r = dsp::echo::repeats(&m, 120.0, 32.0);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_EchoRepeats)->Arg(0)->Arg(3)->ArgName("style")->Unit(benchmark::kMicrosecond);

}  // namespace
