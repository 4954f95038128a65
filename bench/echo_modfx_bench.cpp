// The delay "delay" at its defaults, at its heaviest (tape, wobble, drive, duck, extra width,
// feedback 0.95), as ping-pong and as a three-head space echo; the phaser "phaser" (its twelve
// stages always run, so one setting covers it); the CPU of both over silence after a burst, which
// must stay flat; and the delay's repeat model per call as its panel makes it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/echo/echo.h"
#include "engine/dsp/echo/repeats.h"
#include "engine/dsp/modfx/phaser.h"
#include "engine/dsp/params.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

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

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A 1 s noise burst, then 10 s of silence: the CPU (as a fraction of real time) of the first and
// of the last second of silence, and their ratio, which should stay near 1.
void tail_after_burst(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& m) {
  p.prepare(kFrames, kRate);
  p.set_params(m);
  std::vector<float> l(kFrames), r(kFrames);
  dsp::ProcessCtx ctx;
  constexpr int kBlocksPerSecond = int(kRate) / int(kFrames);
  double first = 0.0, last = 0.0;
  for (auto _ : state) {
    p.reset();
    uint32_t seed = 1;
    for (int b = 0; b < kBlocksPerSecond; ++b) {
      bench::fill_noise(seed, l.data(), kFrames);
      bench::fill_noise(seed, r.data(), kFrames);
      p.process(l.data(), r.data(), kFrames, ctx);
    }
    for (int s = 0; s < 10; ++s) {
      const double t0 = thread_seconds();
      for (int b = 0; b < kBlocksPerSecond; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        p.process(l.data(), r.data(), kFrames, ctx);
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

void BM_DelayTailAfterBurst(benchmark::State& state) {
  dsp::echo::Echo e;
  tail_after_burst(state, e, delay_map(1));
}
BENCHMARK(BM_DelayTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PhaserTailAfterBurst(benchmark::State& state) {
  dsp::modfx::Phaser p;
  tail_after_burst(state, p, with(dsp::modfx::kPhaserParams, {{"feedback", 0.9}}));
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
