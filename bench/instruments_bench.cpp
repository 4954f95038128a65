// The simple instruments per 1024-frame stereo block at 48 kHz, as a fraction of real time: the
// basic synth with 16 voices holding saws at resonance 8, the drum kit with all twelve pads
// ringing (hit again at every block, so the re-hit fades run too; Dusty, tone 1, drive 1), and
// the click with both voices sounding bells (sixteenths at 120 BPM, each bell 12000 frames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "engine/dsp/click/click.h"
#include "engine/dsp/drums/drums.h"
#include "engine/dsp/params.h"
#include "engine/dsp/synth/synth.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

template <class Rows>
dsp::ParamMap map_of(const Rows& rows, std::initializer_list<std::pair<const char*, double>> overrides) {
  dsp::ParamMap m = dsp::defaults_of(rows);
  for (const auto& [k, v] : overrides) m[k] = v;
  return m;
}

// Runs blocks, handing `first` to the first block and `every` to each later one.
void run(benchmark::State& state, dsp::Processor& p, std::span<const dsp::MidiEvent> first,
         std::span<const dsp::MidiEvent> every, dsp::ProcessCtx ctx) {
  std::vector<float> l(kFrames), r(kFrames);
  ctx.events = first;
  p.process(l.data(), r.data(), kFrames, ctx);
  ctx.position += kFrames;
  ctx.events = every;
  for (auto _ : state) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    p.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
    ctx.position += kFrames;
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SynthSixteenSaws(benchmark::State& state) {
  dsp::synth::Synth s;
  s.prepare(kFrames, kRate);
  s.set_params(map_of(dsp::synth::kSynthParams, {{"wave", 0}, {"resonance", 8}, {"cutoff", 3000}}));
  std::vector<dsp::MidiEvent> notes;
  for (uint8_t k = 0; k < 16; ++k) notes.push_back({0, 0x90, uint8_t(36 + 3 * k), 100});
  run(state, s, notes, {}, {});
}
BENCHMARK(BM_SynthSixteenSaws);

void BM_DrumsTwelvePads(benchmark::State& state) {
  dsp::drums::Drums d;
  d.prepare(kFrames, kRate);
  d.set_params(map_of(dsp::drums::kDrumParams, {{"kit", 3}, {"tone", 1}, {"drive", 1}}));
  std::vector<dsp::MidiEvent> hits;
  // In table order the closed hat comes before the open hat, whose re-hit lifts the choke again.
  for (const auto& p : dsp::drums::kPadTable) hits.push_back({0, 0x99, p.key, 110});
  run(state, d, hits, hits, {});
}
BENCHMARK(BM_DrumsTwelvePads);

void BM_ClickTwoBells(benchmark::State& state) {
  dsp::click::Click c;
  c.prepare(kFrames, kRate);
  c.set_params(map_of(dsp::click::kClickParams, {{"sound", 3}, {"subdivision", 4}}));
  dsp::ProcessCtx ctx;
  ctx.playing = true;
  run(state, c, {}, {}, ctx);
}
BENCHMARK(BM_ClickTwoBells);

}  // namespace
