// The analog synth per stereo block as a fraction of real time (the block's CPU time over its
// duration), with the mean, the 99th percentile and the maximum over the timed blocks: asleep;
// the defaults holding one note; the heaviest patch (duo with two keys, all six modulation rows
// busy, feedback, drive and output drive at 1, delay and spring on, the arpeggiator at 1/32 over
// 16 held keys) at 48 kHz in 1024-frame blocks, at 96 kHz, and in 64-frame blocks; one note
// under a looping filter envelope, whose cutoff moves at every oversampled step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/zorvik/params.h"
#include "engine/dsp/zorvik/synth.h"

namespace {

using dsp::zorvik::synth::Zorvik;

dsp::ParamMap map_of(std::initializer_list<std::pair<const char*, double>> overrides) {
  dsp::ParamMap m = dsp::zorvik::defaults();
  for (const auto& [k, v] : overrides) m[k] = v;
  return m;
}

dsp::ParamMap heaviest() {
  return map_of({{"voicing", 1},      {"feedback", 1},     {"drive", 1},        {"out_drive", 1},
                 {"delay_on", 1},     {"spring_on", 1},    {"arp_on", 1},       {"arp_rate", 6},
                 {"mod1_src", 1},     {"mod1_dst", 3},     {"mod1_amount", 0.5}, {"mod1_wheel", 0},
                 {"mod2_src", 2},     {"mod2_dst", 6},     {"mod2_amount", 0.5}, {"mod3_src", 3},
                 {"mod3_dst", 1},     {"mod3_amount", 0.05}, {"mod4_src", 6},   {"mod4_dst", 8},
                 {"mod4_amount", 0.3}, {"mod5_src", 4},    {"mod5_dst", 4},     {"mod5_amount", 0.4},
                 {"mod6_src", 7},     {"mod6_dst", 7},     {"mod6_amount", -0.3}, {"mix_noise", 0.3}});
}

// Blocks of `frames` at `rate`: `keys` pressed in the first, then timed blocks with nothing new.
void run(benchmark::State& state, const dsp::ParamMap& m, std::vector<uint8_t> keys, float rate, uint32_t frames) {
  Zorvik z;
  z.prepare(frames, rate);
  z.set_params(m);
  std::vector<float> l(frames), r(frames);
  std::vector<dsp::MidiEvent> first;
  for (uint8_t k : keys) first.push_back({0, 0x90, k, 100, 3});
  dsp::ProcessCtx ctx;
  ctx.sample_rate = rate;
  ctx.events = first;
  z.process(l.data(), r.data(), frames, ctx);
  ctx.events = {};
  // A second of playing before timing, so the arpeggio, the delay and the spring are all busy.
  for (uint32_t done = 0; done < uint32_t(rate); done += frames) z.process(l.data(), r.data(), frames, ctx);
  std::vector<double> loads;
  loads.reserve(1 << 16);
  const double block_s = double(frames) / double(rate);
  for (auto _ : state) {
    const double t0 = bench::thread_seconds();
    z.process(l.data(), r.data(), frames, ctx);
    benchmark::DoNotOptimize(l.data());
    if (loads.size() < loads.capacity()) loads.push_back((bench::thread_seconds() - t0) / block_s);
  }
  if (loads.empty()) return;
  double sum = 0.0;
  for (double x : loads) sum += x;
  std::sort(loads.begin(), loads.end());
  state.counters["rt_mean"] = sum / double(loads.size());
  state.counters["rt_p99"] = loads[std::min(loads.size() - 1, size_t(0.99 * double(loads.size())))];
  state.counters["rt_max"] = loads.back();
}

std::vector<uint8_t> sixteen_keys() {
  std::vector<uint8_t> k;
  for (uint8_t i = 0; i < 16; ++i) k.push_back(uint8_t(40 + 2 * i));
  return k;
}

void BM_ZorvikAsleep(benchmark::State& state) { run(state, map_of({}), {}, 48000.0f, 1024); }
BENCHMARK(BM_ZorvikAsleep);

void BM_ZorvikDefaultsOneNote(benchmark::State& state) { run(state, map_of({}), {57}, 48000.0f, 1024); }
BENCHMARK(BM_ZorvikDefaultsOneNote);

void BM_ZorvikHeaviest(benchmark::State& state) { run(state, heaviest(), sixteen_keys(), 48000.0f, 1024); }
BENCHMARK(BM_ZorvikHeaviest);

void BM_ZorvikHeaviest96k(benchmark::State& state) { run(state, heaviest(), sixteen_keys(), 96000.0f, 1024); }
BENCHMARK(BM_ZorvikHeaviest96k);

void BM_ZorvikHeaviest64Frames(benchmark::State& state) { run(state, heaviest(), sixteen_keys(), 48000.0f, 64); }
BENCHMARK(BM_ZorvikHeaviest64Frames);

void BM_ZorvikFilterEnvelopeSweep(benchmark::State& state) {
  run(state,
      map_of({{"fenv_loop", 1}, {"fenv_attack_ms", 2}, {"fenv_decay_ms", 60}, {"fenv_sustain", 0}, {"env_amount", 1},
              {"resonance", 0.9}}),
      {57}, 48000.0f, 1024);
}
BENCHMARK(BM_ZorvikFilterEnvelopeSweep);

// The silence after a loud burst: the cost of the last second matches the first (asleep).
void BM_ZorvikTailAfterBurst(benchmark::State& state) {
  Zorvik z;
  z.prepare(1024, 48000.0f);
  z.set_params(map_of({{"level_db", 12}, {"drive", 1}}));
  const dsp::MidiEvent burst[] = {{0, 0x90, 45, 127, 3}, {900, 0x80, 45, 0, 3}};
  bool first = true;
  bench::tail_after_burst_of(
      state, [&] { z.reset(); first = true; },
      [&](std::vector<float>& l, std::vector<float>& r) {
        dsp::ProcessCtx ctx;
        if (first) ctx.events = burst;
        first = false;
        z.process(l.data(), r.data(), uint32_t(l.size()), ctx);
      });
}
BENCHMARK(BM_ZorvikTailAfterBurst)->Iterations(3);

}  // namespace
