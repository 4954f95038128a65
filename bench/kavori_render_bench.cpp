// Levelling and offline rendering: building the guitar phrase at 48 kHz, rendering it through a
// standard-size WaveNet rig (the levelling cost, the heaviest setting), through a parametric
// "high_gain" rig with the offline cabinet, and through a 44.1 kHz capture with its bridge; the
// active loudness of the whole phrase.
#include <benchmark/benchmark.h>

#include "engine/kavori/excite/loudness.h"
#include "engine/kavori/excite/phrase.h"
#include "engine/kavori/rig/render.h"
#include "tests/support/nam_fixtures.h"

namespace {

using kavori::Instrument;
using kavori::Rig;

// A rig carrying `capture`, made without levelling (which is what is timed here).
Rig capture_rig(kavori::nam::Capture capture) {
  Rig rig = Rig::starter(Instrument::Guitar, "linear");
  rig.tight_hz = 15;
  rig.gain_db = rig.push_db = rig.sag = rig.low_clean = rig.level_db = 0;
  rig.nam = std::move(capture);
  return rig;
}

void BM_ExcitePhraseGuitar(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kavori::excite::built_in(false, std::nullopt, 48000.0f));
}
BENCHMARK(BM_ExcitePhraseGuitar)->Unit(benchmark::kMillisecond);

void render_phrase(benchmark::State& state, const Rig& rig) {
  const auto phrase = kavori::excite::built_in(false, std::nullopt, 48000.0f);
  for (auto _ : state)
    benchmark::DoNotOptimize(kavori::rig::render(rig, kavori::rig::neutral_knobs(), phrase.samples, 48000.0f));
}

void BM_RenderWaveNetRig(benchmark::State& state) {
  render_phrase(state, capture_rig(*kavori::nam::Capture::parse(kst::nam_fixture::standard_wavenet(), "/c/s.nam")));
}
BENCHMARK(BM_RenderWaveNetRig)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RenderHighGainRig(benchmark::State& state) {
  render_phrase(state, Rig::starter(Instrument::Guitar, "high_gain"));
}
BENCHMARK(BM_RenderHighGainRig)->Unit(benchmark::kMillisecond);

void BM_RenderBridgedCapture(benchmark::State& state) {
  auto cap = *kavori::nam::Capture::parse(kst::nam_fixture::lstm(), "/c/l.nam");
  cap.sample_rate = 44100.0;
  render_phrase(state, capture_rig(cap));
}
BENCHMARK(BM_RenderBridgedCapture)->Unit(benchmark::kMillisecond);

void BM_ActiveLoudnessPhrase(benchmark::State& state) {
  const auto phrase = kavori::excite::built_in(false, std::nullopt, 48000.0f);
  for (auto _ : state) benchmark::DoNotOptimize(kavori::excite::active_rms_db(phrase.samples));
}
BENCHMARK(BM_ActiveLoudnessPhrase)->Unit(benchmark::kMicrosecond);

}  // namespace
