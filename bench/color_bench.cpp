// The saturator and the lo-fi colour box: CPU per 1024-frame stereo block at 48 kHz as a fraction
// of real time, at their defaults and at their heaviest, and the cost of 10 s of silence after a
// burst (which must stay flat: no subnormal slow-down).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "bench/device_bench.h"
#include "bench/noise.h"
#include "engine/dsp/color/retro.h"
#include "engine/dsp/color/saturator.h"
#include "engine/dsp/params.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

template <size_t N>
dsp::ParamMap map_of(const dsp::ParamSpec (&rows)[N], std::initializer_list<std::pair<const char*, double>> overrides) {
  dsp::ParamMap m = dsp::defaults_of(rows);
  for (const auto& [k, v] : overrides) m[k] = v;
  return m;
}

// Like bench::run_device, with the transport running and a hook before every block.
void run(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& params,
         const std::function<void()>& before_block = {}) {
  bench::run_device(state, p, params, {.playing = true, .before_block = before_block});
}

namespace sat = dsp::color::saturator;

void BM_SaturatorDefaults(benchmark::State& state) {
  sat::Saturator s;
  run(state, s, map_of(sat::kParams, {}));
}
BENCHMARK(BM_SaturatorDefaults);

// The tube preamp curve (the default) at 4x.
void BM_SaturatorTube4x(benchmark::State& state) {
  sat::Saturator s;
  run(state, s, map_of(sat::kParams, {{"oversample", 1}}));
}
BENCHMARK(BM_SaturatorTube4x);

// 4x, tape (pre- and de-emphasis and the head bump), tilt, low cut and tone all running, and a
// mode crossfade started before every block (it covers the first 576 frames of each).
void BM_SaturatorHeaviest(benchmark::State& state) {
  sat::Saturator s;
  const dsp::ParamMap tape =
      map_of(sat::kParams, {{"oversample", 1}, {"mode", 6}, {"tilt_db", 6}, {"low_cut_hz", 200}, {"tone_hz", 5000}});
  dsp::ParamMap other = tape;
  other["mode"] = 5;
  run(state, s, tape, [&] {
    s.set_params(other);
    s.set_params(tape);
  });
}
BENCHMARK(BM_SaturatorHeaviest);

void BM_SaturatorTailAfterBurst(benchmark::State& state) {
  sat::Saturator s;
  bench::tail_after_burst(state, s, map_of(sat::kParams, {{"mode", double(state.range(0))}, {"drive_db", 24}}));
}
BENCHMARK(BM_SaturatorTailAfterBurst)->Arg(0)->Arg(6)->ArgName("mode")->Iterations(2)->Unit(benchmark::kMillisecond);

namespace retro = dsp::color::retro;

void BM_RetroDefaults(benchmark::State& state) {
  retro::Retro r;
  run(state, r, map_of(retro::kParams, {}));
}
BENCHMARK(BM_RetroDefaults);

// Every module at 1 with the vinyl crackle, the noise type with the most draws per frame.
void BM_RetroEveryModule(benchmark::State& state) {
  retro::Retro r;
  run(state, r,
      map_of(retro::kParams, {{"noise", 1}, {"noise_type", 0}, {"wobble", 1}, {"distort", 1}, {"digital", 1},
                              {"space", 1}, {"magnetic", 1}, {"tone", -0.5}}));
}
BENCHMARK(BM_RetroEveryModule);

void BM_RetroTailAfterBurst(benchmark::State& state) {
  retro::Retro r;
  bench::tail_after_burst(state, r,
                   map_of(retro::kParams, {{"wobble", 1}, {"distort", 1}, {"digital", 1}, {"space", 1}, {"magnetic", 1},
                                           {"tone", -0.5}}));
}
BENCHMARK(BM_RetroTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
