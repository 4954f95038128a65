// The band-limited oscillators against their expected spectrum: a high note's harmonics stand at
// 1/k (odd ones only for a square), and the partials folded back from above half the rate lie
// well below those of the same wave drawn without its step correction. A correction of the wrong
// sign doubles each step instead of smoothing it, and its folded partials rise above the naive
// wave's.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/dsp/vocoder/carrier_synth.h"
#include "engine/dsp/zorvik/osc.h"
#include "tests/support/device_rig.h"
#include "tests/support/pitch.h"

namespace {

namespace ts = testing_support;

constexpr double kRate = 48000.0;
constexpr size_t kFrames = 9600;  // 0.2 s: bins 5 Hz apart, folded partials some 400 Hz from harmonics
const double kNote94 = 440.0 * std::exp2(25.0 / 12.0);  // 1864.66 Hz

enum class Wave { saw, square };

// The same wave drawn naively at the same frequency and start phase 0.
std::vector<float> naive(Wave w, double f0) {
  std::vector<float> x(kFrames);
  double p = 0;
  for (size_t i = 0; i < kFrames; ++i) {
    x[i] = w == Wave::saw ? float(2 * p - 1) : (p < 0.5 ? 1.0f : -1.0f);
    p += f0 / kRate;
    p -= std::floor(p);
  }
  return x;
}

double folded(double f) {
  f = std::fmod(f, kRate);
  return f > kRate / 2 ? kRate - f : f;
}

struct Spectrum {
  double h[4];     // harmonics 1..4 against the fundamental (expected 1, 1/2, 1/3, 1/4 or 1, 0, 1/3, 0)
  double aliases;  // RMS of the folded partials between 300 Hz and 16 kHz against the fundamental
};

Spectrum spectrum_of(const std::vector<float>& x, size_t from, double f0) {
  const size_t to = from + kFrames;
  Spectrum s{};
  const double fund = ts::magnitude_at(x, from, to, f0, kRate);
  for (int k = 1; k <= 4; ++k) s.h[k - 1] = ts::magnitude_at(x, from, to, k * f0, kRate) / fund;
  double sum = 0;
  int n = 0;
  for (int k = int(kRate / 2 / f0) + 1; k * f0 < 6 * kRate; ++k) {
    const double fa = folded(k * f0);
    if (fa < 300 || fa > 16000) continue;
    const double m = ts::magnitude_at(x, from, to, fa, kRate) / fund;
    sum += m * m;
    ++n;
  }
  s.aliases = std::sqrt(sum / std::max(n, 1));
  return s;
}

struct OscCase {
  const char* name;
  Wave wave;
  std::function<std::vector<float>()> make;  // kFrames samples from `skip` on of note 94
  size_t skip = 0;
};

std::vector<float> synth_note(int wave) {
  auto dev = dsp::create("synth");
  dev->prepare(512, float(kRate));
  dev->set_params(ts::defaults_with(
      "synth", ts::params({{"wave", wave}, {"cutoff", 18000}, {"resonance", 0.3}, {"attack_ms", 0.5},
                           {"sustain", 1}, {"decay_ms", 1}})));
  const ts::Stereo out = ts::play(*dev, {{0, 0x90, 94, 127, 3}}, kFrames + 4800);
  return out.l;
}

std::vector<float> zorvik_osc(dsp::zorvik::osc::Shape shape) {
  dsp::zorvik::osc::Osc o;
  const float inc = float(kNote94 / kRate);
  std::vector<float> x(kFrames);
  for (size_t i = 0; i < kFrames; ++i) {
    x[i] = o.value(shape, inc);
    o.phase += inc;
    if (o.phase >= 1.0f) o.phase -= 1.0f;
  }
  return x;
}

std::vector<float> carrier(dsp::vocoder::Wave w) {
  dsp::vocoder::CarrierSynth c;
  dsp::vocoder::SynthSettings s;
  s.wave = w;
  s.detune = 0.0f;
  s.midi = true;
  c.voices[0].target = c.voices[0].pitch = 94.0f;
  c.voices[0].gate = 1.0f;
  std::vector<float> x(kFrames + 4800);
  for (size_t at = 0; at < x.size(); at += 16) {
    c.update(s, float(kRate));
    c.render(x.data() + at, 16);
  }
  return x;
}

TEST(BandLimitedOscillators, HarmonicsAtTheirLevelsAndFoldedPartialsFarBelowTheNaiveWave) {
  using dsp::zorvik::osc::Shape;
  const std::vector<OscCase> cases = {
      {"synth saw", Wave::saw, [] { return synth_note(0); }, 4800},
      {"synth square", Wave::square, [] { return synth_note(1); }, 4800},
      {"zorvik saw", Wave::saw, [] { return zorvik_osc(Shape{0, 1, 0, 0.5f}); }},
      {"zorvik square", Wave::square, [] { return zorvik_osc(Shape{0, 0, 1, 0.5f}); }},
      {"vocoder carrier saw", Wave::saw, [] { return carrier(dsp::vocoder::Wave::saw); }, 4800},
      {"vocoder carrier square", Wave::square, [] { return carrier(dsp::vocoder::Wave::square); }, 4800},
  };
  const Spectrum naive_saw = spectrum_of(naive(Wave::saw, kNote94), 0, kNote94);
  const Spectrum naive_square = spectrum_of(naive(Wave::square, kNote94), 0, kNote94);
  for (const OscCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> x = c.make();
    ASSERT_GE(x.size(), c.skip + kFrames);
    const Spectrum s = spectrum_of(x, c.skip, kNote94);
    const Spectrum& ref = c.wave == Wave::saw ? naive_saw : naive_square;
    // The harmonics below the band edge where the corrections start to roll off.
    const double expect[4] = {1.0, c.wave == Wave::saw ? 0.5 : 0.0, 1.0 / 3.0, c.wave == Wave::saw ? 0.25 : 0.0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(s.h[k], expect[k], 0.06 * expect[0]) << "harmonic " << k + 1;
    const double margin_db = 20 * std::log10(ref.aliases / s.aliases);
    EXPECT_GT(margin_db, 18.0) << "folded partials " << 20 * std::log10(s.aliases) << " dB, naive "
                               << 20 * std::log10(ref.aliases) << " dB";
  }
}

}  // namespace
