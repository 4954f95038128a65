// The chord processor's `process_midi` per 1024-frame block at 48 kHz as a fraction of real time:
// one chord at the defaults, and the heaviest case, 128 trigger keys in one block with a long
// strum, humanised timing and velocity and latch on (released in the next block); the
// arpeggiator at its fastest over the largest pool and a rhythm pattern over two chords. And the
// main-thread build of its prebuilt data from a parameter map and the default state.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/lumare/proc/built.h"
#include "engine/lumare/proc/lumare.h"
#include "engine/lumare/state.h"

namespace {

void run(benchmark::State& state, const dsp::ParamMap& params, uint32_t keys) {
  constexpr uint32_t kFrames = 1024;
  lumare::proc::Lumare p;
  p.prepare(kFrames, 48000.0f);
  p.set_params(params);
  std::vector<dsp::MidiEvent> press, release;
  for (uint32_t k = 0; k < keys; ++k) {
    const uint8_t note = uint8_t(keys == 1 ? 48 : k);
    press.push_back({k * (kFrames / keys), 0x90, note, 100, 3});
    release.push_back({k * (kFrames / keys), 0x80, note, 0, 3});
  }
  std::vector<dsp::MidiEvent> store(4096);
  dsp::ProcessCtx ctx;
  size_t b = 0;
  for (auto _ : state) {
    dsp::MidiOutList out(store.data(), uint32_t(store.size()));
    p.process_midi(kFrames, ctx, (b++ % 2) ? release : press, false, out);
    benchmark::DoNotOptimize(store.data());
    ctx.position += kFrames;
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void lumare_proc_chord(benchmark::State& state) { run(state, {}, 1); }
BENCHMARK(lumare_proc_chord)->Unit(benchmark::kMicrosecond);

void lumare_proc_heaviest(benchmark::State& state) {
  run(state, {{"strum_ms", 250}, {"humanize_ms", 30}, {"humanize_vel", 1}, {"latch", 1}}, 128);
}
BENCHMARK(lumare_proc_heaviest)->Unit(benchmark::kMicrosecond);

// The arpeggiator over held chords: the keys go down in the first block and stay down.
void run_arp(benchmark::State& state, const dsp::ParamMap& params, std::vector<uint8_t> keys, double tempo) {
  constexpr uint32_t kFrames = 1024;
  lumare::proc::Lumare p;
  p.prepare(kFrames, 48000.0f);
  p.set_params(params);
  std::vector<dsp::MidiEvent> press;
  for (uint8_t k : keys) press.push_back({0, 0x90, k, 100, 3});
  std::vector<dsp::MidiEvent> store(4096);
  dsp::ProcessCtx ctx;
  ctx.tempo = tempo;
  {
    dsp::MidiOutList out(store.data(), uint32_t(store.size()));
    p.process_midi(kFrames, ctx, press, false, out);
  }
  for (auto _ : state) {
    dsp::MidiOutList out(store.data(), uint32_t(store.size()));
    p.process_midi(kFrames, ctx, {}, false, out);
    benchmark::DoNotOptimize(store.data());
    ctx.position += kFrames;
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Random steps of a sixty-fourth at 999 BPM over every trigger chord of the keyboard (the pool
// holds up to 64 notes), four octaves.
void lumare_arp_random_fastest(benchmark::State& state) {
  std::vector<uint8_t> keys;
  for (uint8_t k = 48; k < 72; ++k) keys.push_back(k);
  run_arp(state, {{"arp", 4}, {"arp_rate", 0.0625}, {"arp_octaves", 4}, {"voices", 6}, {"bass", 2}, {"complexity", 4}},
          keys, 999);
}
BENCHMARK(lumare_arp_random_fastest)->Unit(benchmark::kMicrosecond);

// The "funk" sixteenths over two rich chords held together (about 12 pool notes).
void lumare_arp_funk(benchmark::State& state) {
  run_arp(state, {{"arp", 6}, {"arp_pattern", 13}, {"voices", 6}, {"bass", 2}, {"complexity", 4}}, {48, 60}, 120);
}
BENCHMARK(lumare_arp_funk)->Unit(benchmark::kMicrosecond);

void lumare_build(benchmark::State& state) {
  const lumare::State s = lumare::proc::state_of(lumare::default_state());
  const dsp::ParamMap map = {{"complexity", 3}, {"voicing", 4}};
  for (auto _ : state) {
    lumare::proc::Built b = lumare::proc::build(map, s);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(lumare_build)->Unit(benchmark::kMicrosecond);

}  // namespace
