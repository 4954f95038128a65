// The vocoder "vocoder" over 1024-frame stereo blocks at 48 kHz with a sung vowel on the main
// input: at its defaults (harmony chords from the sung note), at its heaviest (32 bands, super
// wave with detune 1, eight MIDI notes held, consonants 1, noise 0.5, width 1) and with the
// sidechain as carrier; its CPU over silence after a burst, which must stay flat; and the time of
// one set_params call, which redesigns the bank whenever the band count stays the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/device_bench.h"
#include "engine/dsp/params.h"
#include "engine/dsp/vocoder/vocoder.h"

namespace {

constexpr uint32_t kFrames = 1024;
constexpr float kRate = 48000.0f;

dsp::ParamMap with(std::initializer_list<std::pair<const char*, double>> over) {
  dsp::ParamMap m = dsp::defaults_of(dsp::vocoder::kVocoderParams);
  for (const auto& [k, v] : over) m[k] = v;
  return m;
}

dsp::ParamMap setting_map(int setting) {
  switch (setting) {
    case 1:
      return with({{"notes", 2}, {"bands", 32}, {"wave", 3}, {"detune", 1}, {"consonants", 1}, {"noise", 0.5},
                   {"width", 1}});
    case 2: return with({{"carrier", 1}});
    default: return with({});
  }
}

// A sung "ah" on D3: harmonics weighted by formants at 700, 1220 and 2600 Hz.
std::vector<float> vowel(size_t frames) {
  std::vector<float> x(frames);
  const double f0 = 146.83;
  for (size_t i = 0; i < frames; ++i) {
    double v = 0.0;
    for (int h = 1; h * f0 < 5000.0; ++h) {
      const double f = h * f0;
      double w = 0.0;
      for (const auto [c, g, b] : {std::tuple{700.0, 1.0, 110.0}, {1220.0, 0.5, 120.0}, {2600.0, 0.25, 160.0}})
        w += g / (1.0 + (f - c) * (f - c) / (b * b));
      v += w * std::sin(2.0 * M_PI * f * double(i) / kRate);
    }
    x[i] = float(0.15 * v);
  }
  return x;
}

// 0 defaults, 1 heaviest, 2 sidechain carrier.
void BM_Vocoder(benchmark::State& state) {
  const int setting = int(state.range(0));
  dsp::vocoder::Vocoder v;
  v.prepare(kFrames, kRate);
  v.set_params(setting_map(setting));
  const std::vector<float> src = vowel(kFrames * 8);
  std::vector<float> l(kFrames), r(kFrames), key_l(kFrames), key_r(kFrames);
  uint32_t seed = 7;
  bench::fill_noise(seed, key_l.data(), kFrames);
  bench::fill_noise(seed, key_r.data(), kFrames);
  std::vector<dsp::MidiEvent> notes;
  for (uint8_t k = 0; k < 8; ++k) notes.push_back({0, 0x90, uint8_t(48 + 3 * k), 100, 3});
  dsp::ProcessCtx ctx;
  ctx.sample_rate = kRate;
  if (setting == 2) ctx.sidechain = dsp::Sidechain{key_l, key_r};
  ctx.events = notes;  // held from the first block on
  size_t k = 0;
  for (auto _ : state) {
    std::copy_n(src.data() + (k % 8) * kFrames, kFrames, l.data());
    std::copy_n(src.data() + (k % 8) * kFrames, kFrames, r.data());
    ++k;
    v.process(l.data(), r.data(), kFrames, ctx);
    ctx.events = {};
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["rt_fraction"] = benchmark::Counter(
      double(kFrames) / kRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Vocoder)->DenseRange(0, 2)->ArgName("setting");

void BM_VocoderTailAfterBurst(benchmark::State& state) {
  dsp::vocoder::Vocoder v;
  bench::tail_after_burst(state, v, with({{"notes", 1}, {"release_ms", 2000}}));
}
BENCHMARK(BM_VocoderTailAfterBurst)->Iterations(2)->Unit(benchmark::kMillisecond);

// Alternating tilt keeps every call a real change; the band count stays, so each call redesigns
// the bank at once.
void BM_VocoderSetParams(benchmark::State& state) {
  dsp::vocoder::Vocoder v;
  const dsp::ParamMap a = with({{"bands", 32}, {"tilt_db", 3}}), b = with({{"bands", 32}, {"tilt_db", -3}});
  v.set_params(a);
  std::vector<float> l(64, 0.0f), r(64, 0.0f);
  v.process(l.data(), r.data(), 64, {});
  bool flip = false;
  for (auto _ : state) {
    v.set_params(flip ? a : b);
    flip = !flip;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VocoderSetParams)->Unit(benchmark::kMicrosecond);

}  // namespace
