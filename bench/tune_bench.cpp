// The pitch detector per input sample at 48 kHz, locked on a low vowel (its largest window) and
// unlocked on noise, over the vocoder's 65 to 1000 Hz range.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/noise.h"
#include "engine/dsp/tune/detector.h"

namespace {

// A 90 Hz vowel-like tone: harmonics falling off at 6 dB per octave with a formant bump.
std::vector<float> vowel(size_t n) {
  std::vector<float> x(n, 0.0f);
  for (int h = 1; h <= 30; ++h) {
    const double f = 90.0 * h;
    const double amp = (1.0 / h) * (1.0 + 2.0 * std::exp(-std::pow((f - 700.0) / 200.0, 2.0)));
    for (size_t i = 0; i < n; ++i) x[i] += float(0.1 * amp * std::sin(2.0 * M_PI * f * double(i) / 48000.0));
  }
  return x;
}

void feed_bench(benchmark::State& state, const std::vector<float>& x, bool want_locked) {
  dsp::tune::Detector d;
  d.prepare(48000);
  d.set_range(65, 1000);
  for (float s : x) d.feed(s);
  if (d.locked != want_locked) state.SkipWithError("detector not in the state measured");
  size_t i = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < 4800; ++k) {
      benchmark::DoNotOptimize(d.feed(x[i]));
      i = i + 1 == x.size() ? 0 : i + 1;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 4800);
}

void BM_DetectorLockedVowel90Hz(benchmark::State& state) {
  // Whole periods of 90 Hz (1600 samples hold three), so the loop has no seam.
  feed_bench(state, vowel(48000), true);
}
BENCHMARK(BM_DetectorLockedVowel90Hz);

void BM_DetectorUnlockedNoise(benchmark::State& state) {
  std::vector<float> x(48000);
  uint32_t seed = 0x1234567u;
  bench::fill_noise(seed, x.data(), x.size());
  feed_bench(state, x, false);
}
BENCHMARK(BM_DetectorUnlockedNoise);

}  // namespace
