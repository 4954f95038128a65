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

// ---- the pitch corrector "tune" ----
#include "bench/device_bench.h"
#include "engine/dsp/tune/tune.h"
#include "tests/support/device_rig.h"
#include "tests/support/vowel.h"

namespace {

// 1024-frame stereo blocks of a looped signal (a whole number of its periods long) after half a
// second of it, as a fraction of real time; `check` says whether the device is in the state
// measured.
template <class Check>
void tune_on_loop(benchmark::State& state, const dsp::ParamMap& m, const std::vector<float>& x, Check check) {
  constexpr uint32_t kFrames = 1024;
  dsp::tune::Tune t;
  t.prepare(kFrames, 48000);
  t.set_params(m);
  std::vector<float> l(kFrames), r(kFrames);
  size_t at = 0;
  auto fill = [&] {
    for (uint32_t i = 0; i < kFrames; ++i) {
      l[i] = r[i] = x[at];
      at = at + 1 == x.size() ? 0 : at + 1;
    }
  };
  const dsp::ProcessCtx ctx;
  for (int b = 0; b < 24; ++b) {
    fill();
    t.process(l.data(), r.data(), kFrames, ctx);
  }
  if (!check(t)) state.SkipWithError("the corrector is not in the state measured");
  for (auto _ : state) {
    state.PauseTiming();
    fill();
    state.ResumeTiming();
    t.process(l.data(), r.data(), kFrames, ctx);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / 48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

dsp::ParamMap tune_map(const dsp::ParamMap& overrides) {
  dsp::ParamMap m = testing_support::defaults_with("tune", overrides);
  m["_pkey"] = -1;
  m["_pscale"] = 2;
  return m;
}

// Mix mode with the low voice row (the largest periods and look-ahead), locked on a 90 Hz vowel:
// the detector, the mark search and period_at once a period.
void BM_TuneMixLowVowel90Hz(benchmark::State& state) {
  const auto x = testing_support::vowel(90, 48000, 48000);  // 90 whole periods
  tune_on_loop(state, tune_map({{"mode", 1}, {"voice", 0}}), x, [](const dsp::tune::Tune& t) { return t.voiced; });
}
BENCHMARK(BM_TuneMixLowVowel90Hz);

// The grain synthesis on every grain: the same voice held one semitone off the scale (the grid
// moved by -47.4 cents puts 90 Hz exactly between F and G of C major) with hard_tune, so four
// grains of eight taps sound on two channels; then with transpose -12 and formant_follow (the
// widest grain reach); then at the defaults (live, mid voice row).
void BM_TuneCorrecting(benchmark::State& state) {
  const auto x = testing_support::vowel(90, 48000, 48000);
  dsp::ParamMap m = {{"mode", 1}, {"voice", 0}, {"hard_tune", 1}, {"follow_project", 0}, {"detune", -47.4}};
  if (state.range(0) == 1) {
    m["transpose"] = -12;
    m["formant_follow"] = 1;
  }
  if (state.range(0) == 2) m = {};
  tune_on_loop(state, tune_map(m), x, [](const dsp::tune::Tune& t) { return t.active; });
}
BENCHMARK(BM_TuneCorrecting)->DenseRange(0, 2)->ArgName("setting");

void BM_TuneDefaultsOnNoise(benchmark::State& state) {
  dsp::tune::Tune t;
  bench::run_device(state, t, tune_map({}));
}
BENCHMARK(BM_TuneDefaultsOnNoise);

// One set_params with the whole map (37 rows and the two hidden entries), as the audio thread
// calls it up to once per 16-frame sub-block.
void BM_TuneSetParams(benchmark::State& state) {
  dsp::tune::Tune t;
  const dsp::ParamMap m = tune_map({{"mode", 1}});
  if (m.size() != 39) state.SkipWithError("not the whole map");
  for (auto _ : state) {
    t.set_params(m);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TuneSetParams)->Unit(benchmark::kMicrosecond);

}  // namespace
