// The halftime device "halftime" in each mode (tape stop computes its powers per frame), on a
// playing transport at 120 BPM with eighth-note windows and thirty-second slices so that window
// and slice crossfades run often; the resonance suppressor "resonance" at its defaults and at
// its heaviest (96 kHz, mid/side so that both channels are detected, sharpness 0 for the widest
// notches, selectivity 0 so that most bins are marked) on pink noise with a few sines; the voice
// shifter "voice" at its defaults and at its heaviest (mix mode with the low voice row, an
// octave down, formants 12 semitones up, 24 dB of drive, mix 0.5) on a sung 90 Hz vowel; the
// vocal rider "rider" at its defaults; and the CPU of each over silence after a burst, which must
// stay flat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/params.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/dsp/vocal_rhythm/voice.h"
#include "tests/support/vowel.h"

namespace {

namespace vr = dsp::vocal_rhythm;

dsp::ParamMap with(std::span<const dsp::ParamSpec> rows, std::initializer_list<std::pair<const char*, double>> over) {
  dsp::ParamMap m = dsp::defaults_of(rows);
  for (const auto& [k, v] : over) m[k] = v;
  return m;
}

dsp::ParamMap halftime_map(int mode) {
  return with(vr::halftime::kParams, {{"mode", mode}, {"length_beats", 0.5}, {"slice_beats", 0.125}});
}

// 1024-frame stereo blocks on a playing transport: CPU as a fraction of real time.
void run_playing(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& m) {
  bench::run_device(state, p, m, {.playing = true});
}

void BM_Halftime(benchmark::State& state) {
  vr::halftime::Halftime h;
  run_playing(state, h, halftime_map(int(state.range(0))));
}
BENCHMARK(BM_Halftime)->DenseRange(0, 3)->ArgName("mode");

// Pink noise (a sum of one-pole filtered white noise, about -3 dB per octave) with sines at
// 350 Hz, 2.9 kHz and 7.1 kHz standing above it, different on each side.
std::vector<float> pink_with_sines(size_t n, float rate, uint32_t seed, float skew) {
  std::vector<float> white(n), out(n);
  bench::fill_noise(seed, white.data(), n);
  float b0 = 0, b1 = 0, b2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const float w = white[i];
    b0 = 0.99765f * b0 + w * 0.0990460f;
    b1 = 0.96300f * b1 + w * 0.2965164f;
    b2 = 0.57000f * b2 + w * 1.0526913f;
    const double t = double(i) / rate;
    const double tones = 0.05 * std::sin(2 * M_PI * 350 * skew * t) + 0.04 * std::sin(2 * M_PI * 2900 * skew * t) +
                         0.03 * std::sin(2 * M_PI * 7100 * skew * t);
    out[i] = 0.3f * (b0 + b1 + b2 + w * 0.1848f) + float(tones);
  }
  return out;
}

// 0 defaults at 48 kHz, 1 the heaviest setting at 96 kHz; 1024-frame blocks.
void BM_Resonance(benchmark::State& state) {
  const bool heavy = state.range(0) == 1;
  const float rate = heavy ? 96000.0f : 48000.0f;
  constexpr uint32_t kFrames = 1024;
  vr::resonance::Resonance res;
  res.prepare(kFrames, rate);
  res.set_params(heavy ? with(vr::resonance::kParams,
                              {{"stereo", 1}, {"sharpness", 0}, {"selectivity", 0}, {"depth_db", 18}, {"low_hz", 20},
                               {"high_hz", 20000}})
                       : with(vr::resonance::kParams, {}));
  const size_t span = size_t(rate);  // one second, played round
  const auto src_l = pink_with_sines(span, rate, 11, 1.0f), src_r = pink_with_sines(span, rate, 12, 1.01f);
  std::vector<float> l(kFrames), r(kFrames);
  size_t at = 0;
  for (auto _ : state) {
    if (at + kFrames > span) at = 0;
    std::copy_n(src_l.data() + at, kFrames, l.data());
    std::copy_n(src_r.data() + at, kFrames, r.data());
    at += kFrames;
    res.process(l.data(), r.data(), kFrames, {});
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Resonance)->DenseRange(0, 1)->ArgName("heavy");

void BM_HalftimeTailAfterBurst(benchmark::State& state) {
  vr::halftime::Halftime h;
  bench::tail_after_burst(state, h, halftime_map(3));
}
BENCHMARK(BM_HalftimeTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ResonanceTailAfterBurst(benchmark::State& state) {
  vr::resonance::Resonance res;
  bench::tail_after_burst(state, res, with(vr::resonance::kParams, {{"stereo", 1}, {"selectivity", 0}}));
}
BENCHMARK(BM_ResonanceTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

// 1024-frame stereo blocks of a signal played round: CPU as a fraction of real time at 48 kHz.
void run_signal(benchmark::State& state, dsp::Processor& p, const dsp::ParamMap& m, const std::vector<float>& src_l,
                const std::vector<float>& src_r) {
  constexpr uint32_t kFrames = 1024;
  constexpr float kRate = 48000.0f;
  p.prepare(kFrames, kRate);
  p.set_params(m);
  std::vector<float> l(kFrames), r(kFrames);
  size_t at = 0;
  for (auto _ : state) {
    if (at + kFrames > src_l.size()) at = 0;
    std::copy_n(src_l.data() + at, kFrames, l.data());
    std::copy_n(src_r.data() + at, kFrames, r.data());
    at += kFrames;
    p.process(l.data(), r.data(), kFrames, {});
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

dsp::ParamMap voice_heaviest() {
  return with(vr::voice::kParams, {{"mode", 1},
                                   {"voice", 0},
                                   {"pitch", -12},
                                   {"formant", 12},
                                   {"drive_db", 24},
                                   {"mix", 0.5}});
}

// 0 defaults, 1 the heaviest setting; a 90 Hz vowel, a little quieter on the right.
void BM_Voice(benchmark::State& state) {
  const bool heavy = state.range(0) == 1;
  const std::vector<float> l = testing_support::vowel(90.0, 48000.0, 48000),
                           r = testing_support::vowel(90.0, 48000.0, 48000, 0.2);
  vr::voice::Voice v;
  run_signal(state, v, heavy ? voice_heaviest() : with(vr::voice::kParams, {}), l, r);
}
BENCHMARK(BM_Voice)->DenseRange(0, 1)->ArgName("heavy");

void BM_Rider(benchmark::State& state) {
  vr::rider::Rider r;
  bench::run_device(state, r, with(vr::rider::kParams, {}));
}
BENCHMARK(BM_Rider);

void BM_VoiceTailAfterBurst(benchmark::State& state) {
  vr::voice::Voice v;
  bench::tail_after_burst(state, v, voice_heaviest());
}
BENCHMARK(BM_VoiceTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_RiderTailAfterBurst(benchmark::State& state) {
  vr::rider::Rider r;
  bench::tail_after_burst(state, r, with(vr::rider::kParams, {{"voice_only", 0}}));
}
BENCHMARK(BM_RiderTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
