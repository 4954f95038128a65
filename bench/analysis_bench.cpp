// The offline analysis the audio slicer runs over a 60 s mono recording at 44.1 kHz; the
// "realtime" counter is seconds of audio analysed per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/noise.h"
#include "engine/analysis/onsets.h"
#include "engine/analysis/pitch_track.h"
#include "engine/analysis/sung_notes.h"

namespace {

// Times pitch tracking, onset detection and note extraction on one synthetic recording, which is
// built on first use and shared by the three benchmarks. Pitch tracking and onset detection read
// the samples directly, while note extraction works on a pitch track made before its timed loop. A
// run ends in realtime(), which turns the iteration count into the throughput counter.
constexpr double kRate = 44100.0, kSeconds = 60.0;

// A sung line: a note every half second with vibrato, harmonics and a little breath noise.
const std::vector<float>& recording() {
  static const std::vector<float> x = [] {
    std::vector<float> v(size_t(kRate * kSeconds));
    std::vector<float> breath(v.size());
    uint32_t seed = 99;
    bench::fill_noise(seed, breath.data(), breath.size());
    const int steps[] = {0, 2, 4, 5, 7, 5, 4, 2};
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
      const double t = double(i) / kRate;
      const size_t note = size_t(t * 2.0);
      // In semitones: MIDI note 57 gives 440 * 2^(-12/12) = 220 Hz, and the vibrato swings 0.3
      // semitone either way at 5.5 Hz.
      const double midi = 57.0 + steps[note % 8] + 0.3 * std::sin(2.0 * M_PI * 5.5 * t);
      // Summing the phase sample by sample keeps the wave continuous when the pitch changes.
      phase += 2.0 * M_PI * 440.0 * std::pow(2.0, (midi - 69.0) / 12.0) / kRate;
      // Each half-second note sounds for 425 ms, then leaves 75 ms of breath noise alone.
      const double env = std::fmod(t * 2.0, 1.0) < 0.85 ? 1.0 : 0.0;
      v[i] = float(env * (0.3 * std::sin(phase) + 0.1 * std::sin(2.0 * phase) + 0.05 * std::sin(3.0 * phase)) +
                   0.02 * breath[i]);
    }
    return v;
  }();
  return x;
}

void realtime(benchmark::State& state) {
  state.counters["realtime"] = benchmark::Counter(kSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PitchTrack60s(benchmark::State& state) {
  const auto& x = recording();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::pitch_track(x, float(kRate)));
  realtime(state);
}
BENCHMARK(BM_PitchTrack60s)->Unit(benchmark::kMillisecond);

void BM_Onsets60s(benchmark::State& state) {
  const auto& x = recording();
  for (auto _ : state) benchmark::DoNotOptimize(analysis::onsets(x, float(kRate), 1.0f));
  realtime(state);
}
BENCHMARK(BM_Onsets60s)->Unit(benchmark::kMillisecond);

void BM_NotesFromPitch60s(benchmark::State& state) {
  // Tracked once outside the loop, so that the time covers only the note step.
  const auto track = analysis::pitch_track(recording(), float(kRate));
  for (auto _ : state) benchmark::DoNotOptimize(analysis::notes_from_pitch(track, float(kRate)));
  realtime(state);
}
BENCHMARK(BM_NotesFromPitch60s)->Unit(benchmark::kMicrosecond);

}  // namespace
