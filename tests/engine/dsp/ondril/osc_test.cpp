// The Ondril wavetable oscillator rendered alone against real tables at 48 kHz: the unison
// stack's gains, pans and detune measured at the output, mip levels and band limits, the warp
// modes, frame crossfades, and no allocation while rendering.
#include "engine/dsp/ondril/osc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/fft.h"
#include "tests/support/alloc_counter.h"

namespace {

namespace tb = dsp::ondril::tables;
using namespace dsp::ondril::voice;

constexpr float kRate = 48000.0f;

// The basic table (sine, triangle, saw, square), held by the caller: a copy kept for the whole
// process would keep it alive for every later test of the program.
std::shared_ptr<const tb::Table> basic() { return tb::get(0); }
constexpr float kSine = 0.0f, kSaw = 2.0f / 3.0f;

struct Out {
  std::vector<float> l, r;
};

// Renders `frames` frames in 16-frame chunks with every copy starting at phase 0 (or `phases`).
Out render(OscParams p, uint32_t frames, const tb::Table& t = *basic(), const float* mod = nullptr, Osc* state = nullptr,
           uint32_t chunk = 16) {
  Osc local;
  Osc& o = state ? *state : local;
  Out out;
  for (uint32_t done = 0; done < frames; done += chunk) {
    Buses b{};
    render_osc(o, p, t, mod ? mod + done : nullptr, chunk, kRate, b);
    const uint32_t bus = p.route >= 3 ? 2 : p.route == 1 ? 1 : 0;
    out.l.insert(out.l.end(), b[bus].l.begin(), b[bus].l.begin() + chunk);
    out.r.insert(out.r.end(), b[bus].r.begin(), b[bus].r.begin() + chunk);
  }
  return out;
}

// Frequency by upward zero crossings, interpolated.
double frequency(const std::vector<float>& x) {
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++n;
    }
  }
  return n > 1 ? (n - 1) * kRate / (last - first) : 0.0;
}

// Magnitudes of a Blackman-Harris windowed FFT of 2^15 samples (bins of 1.46 Hz).
std::vector<double> spectrum(const std::vector<float>& x) {
  constexpr size_t N = 32768;
  static const auto plan = dsp::fft::Plan<double>::forward(N);
  std::vector<std::complex<double>> buf(N), scratch(N);
  for (size_t i = 0; i < N; ++i) {
    const double w = 0.35875 - 0.48829 * std::cos(2 * M_PI * i / N) + 0.14128 * std::cos(4 * M_PI * i / N) -
                     0.01168 * std::cos(6 * M_PI * i / N);
    buf[i] = x[i] * w;
  }
  plan.transform(buf, scratch);
  std::vector<double> m(N / 2);
  for (size_t i = 0; i < N / 2; ++i) m[i] = std::abs(buf[i]);
  return m;
}

TEST(OndrilOscillator, UnisonGainsAndPans) {
  std::array<UnisonCopy, kMaxUnison> c;
  ASSERT_EQ(unison_layout(1, 0.8f, 0.8f, 0.2f, c), 1u);
  EXPECT_EQ(c[0].gain, 1.0f);
  EXPECT_EQ(c[0].left, 1.0f);
  EXPECT_EQ(c[0].right, 1.0f);
  EXPECT_EQ(c[0].ratio, 1.0f);

  for (float blend : {0.0f, 0.5f, 1.0f}) {
    ASSERT_EQ(unison_layout(2, blend, 0.8f, 0.2f, c), 2u);
    EXPECT_NEAR(c[0].gain, 0.70711f, 1e-5f) << blend;  // both copies are centre copies
    EXPECT_NEAR(c[1].gain, 0.70711f, 1e-5f) << blend;
  }
  // Width 0.8: the lower copy sits at +0.8, the upper at -0.8.
  const float th = (0.8f + 1.0f) * float(M_PI) / 4.0f;
  EXPECT_NEAR(c[0].right, 0.70711f * std::sqrt(2.0f) * std::sin(th), 1e-5f);
  EXPECT_NEAR(c[0].left, 0.70711f * std::sqrt(2.0f) * std::cos(th), 1e-5f);
  EXPECT_NEAR(c[1].left, c[0].right, 1e-5f);
  EXPECT_LT(c[0].t, 0.0f);

  ASSERT_EQ(unison_layout(3, 0.8f, 0.8f, 0.2f, c), 3u);
  EXPECT_NEAR(c[0].gain, 0.46188f, 1e-5f);
  EXPECT_NEAR(c[1].gain, 0.75719f, 1e-5f);
  EXPECT_NEAR(c[2].gain, 0.46188f, 1e-5f);
  float power = 0;
  for (int i = 0; i < 3; ++i) power += c[i].gain * c[i].gain;
  EXPECT_NEAR(power, 1.0f, 1e-5f);

  // Width 2: every copy hard left or right, the centre of an odd stack hard right.
  for (uint32_t u : {2u, 5u, 16u}) {
    const uint32_t n = unison_layout(u, 1.0f, 2.0f, 0.2f, c);
    for (uint32_t i = 0; i < n; ++i) EXPECT_LT(std::min(std::fabs(c[i].left), std::fabs(c[i].right)), 1e-6f) << u << " " << i;
  }
  unison_layout(5, 1.0f, 2.0f, 0.2f, c);
  EXPECT_NEAR(c[2].right, c[2].gain * std::sqrt(2.0f), 1e-6f);

  // Detune 1 places the outer copies of a pair about 100 cents apart each way.
  unison_layout(2, 0.8f, 0.8f, 1.0f, c);
  EXPECT_NEAR(c[0].ratio, 0.943906f, 1e-6f);
  EXPECT_NEAR(c[1].ratio, 1.059430f, 1e-6f);
}

TEST(OndrilOscillator, UnisonMeasuredAtTheOutput) {
  // One copy: centred at full gain, level 1 at pan 0 gives the table frame unchanged.
  OscParams p;
  p.freq = 1000.0f;
  p.level = 1.0f;
  p.pos = kSine;
  const Out one = render(p, 4800);
  EXPECT_EQ(one.l, one.r);
  float peak = 0;
  for (float v : one.l) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 1.0f, 2e-3f);
  EXPECT_NEAR(frequency(one.l), 1000.0, 0.01);

  // A pair at detune 1 and width 2: the upper copy alone on the left, the lower on the right.
  p.unison = 2;
  p.detune = 1.0f;
  p.width = 2.0f;
  const Out pair = render(p, 48000);
  EXPECT_NEAR(frequency(pair.l), 1000.0 * 1.059430, 0.02);
  EXPECT_NEAR(frequency(pair.r), 1000.0 * 0.943906, 0.02);

  // Detune 0.2 spreads a 7-voice stack over +-20 cents: the outer copies at the edges.
  std::array<UnisonCopy, kMaxUnison> c;
  unison_layout(7, 0.8f, 0.8f, 0.2f, c);
  EXPECT_NEAR(1200 * std::log2(c[6].ratio), 20.0, 0.05);
  EXPECT_NEAR(1200 * std::log2(c[0].ratio), -20.0, 0.05);
}

TEST(OndrilOscillator, MipLevels) {
  OscParams p;
  p.detune = 0.2f;
  const std::tuple<const char*, float, uint32_t, float, uint32_t> cases[] = {
      {"C4", 261.63f, Off, 0.0f, 7},
      {"A4", 440.0f, Off, 0.0f, 9},
      {"C4 sync at depth 1", 261.63f, Sync, 1.0f, 13},
      {"above 0.49 of the rate", 30000.0f, Off, 0.0f, 20},
      {"very low", 1.0f, Off, 0.0f, 0},
      {"warps limit at 16x", 261.63f, Pwm, 1.0f, 15},
  };
  for (const auto& [what, f, warp, amt, level] : cases) {
    p.freq = f;
    p.warp = warp;
    p.warp_amt = amt;
    EXPECT_EQ(osc_level(p, kRate), level) << what;
  }
  EXPECT_EQ(tb::band_limit(7), 90u);
  EXPECT_EQ(phase_step(30000.0f, kRate), 2104533975u);
  EXPECT_EQ(phase_step(0.0f, kRate), 0u);
  EXPECT_EQ(phase_step(187.5f, kRate), 1u << 24);
}

// A saw played high aliases badly from the full-band table; the mip level keeps every
// component on a harmonic of the note, nothing folds back below Nyquist.
TEST(OndrilOscillator, HighNotesDoNotAlias) {
  for (float f : {3000.0f, 5000.0f, 9000.0f, 15000.0f}) {
    OscParams p;
    p.freq = f;
    p.pos = kSaw;
    p.level = 1.0f;
    p.detune = 0.0f;
    const Out o = render(p, 32768);
    const auto m = spectrum(o.l);
    const double hz_per_bin = kRate / 32768.0;
    double fundamental = 0, worst = 0;
    for (size_t b = 1; b < m.size(); ++b) {
      const double hz = b * hz_per_bin;
      const double k = hz / f;
      const bool near_harmonic = std::fabs(k - std::round(k)) * f < 12 * hz_per_bin && std::round(k) >= 1;
      if (std::fabs(hz - f) < 12 * hz_per_bin) fundamental = std::max(fundamental, m[b]);
      if (!near_harmonic) worst = std::max(worst, m[b]);
    }
    EXPECT_LT(20 * std::log10(worst / fundamental), -80) << f << " Hz";
  }
}

TEST(OndrilOscillator, FmAndRingAtDepthZeroEqualOff) {
  std::vector<float> mod(4800);
  modulator_signal(*basic(), 2, 313.0f, kRate, 0, 4800, mod.data());
  OscParams p;
  p.freq = 220.0f;
  p.pos = 0.8f;
  p.unison = 5;
  p.detune = 0.5f;
  const Out off = render(p, 4800, *basic(), mod.data());
  for (uint32_t w : {uint32_t(Fm), uint32_t(Ring)}) {
    p.warp = w;
    const Out o = render(p, 4800, *basic(), mod.data());
    EXPECT_EQ(o.l, off.l) << w;
    EXPECT_EQ(o.r, off.r) << w;
  }
  // With depth both change the sound.
  for (uint32_t w : {uint32_t(Fm), uint32_t(Ring)}) {
    p.warp = w;
    p.warp_amt = 0.5f;
    EXPECT_NE(render(p, 4800, *basic(), mod.data()).l, off.l) << w;
  }
}

TEST(OndrilOscillator, WarpShapes) {
  OscParams p;
  p.level = 1.0f;
  p.pos = kSine;
  p.detune = 0.0f;

  // pwm at depth 1: the whole sine in the first 8 % of each cycle (80 of 1000 samples at 48 Hz),
  // then the wave's end value held.
  p.freq = 48.0f;
  p.warp = Pwm;
  p.warp_amt = 1.0f;
  const Out pwm = render(p, 2000);
  float lo = 1, hi = -1;
  for (int i = 0; i < 80; ++i) {
    lo = std::min(lo, pwm.l[i]);
    hi = std::max(hi, pwm.l[i]);
  }
  EXPECT_LT(lo, -0.99f);
  EXPECT_GT(hi, 0.99f);
  for (int i = 82; i < 998; ++i) ASSERT_NEAR(pwm.l[i], pwm.l[82], 1e-6f) << i;
  EXPECT_NEAR(pwm.l[500], 0.0f, 1e-3f);

  // quantize at depth 1 reads phases 0 and 0.5 only: a sine frame falls silent.
  p.freq = 440.0f;
  p.warp = Quantize;
  const Out q = render(p, 4800);
  for (float v : q.l) ASSERT_LT(std::fabs(v), 1e-5f);

  // sync at depth 1 on the sine: the strongest harmonic is the eighth, far above the fundamental.
  p.freq = 187.5f;  // a cycle of exactly 256 samples
  p.warp = Sync;
  const Out s = render(p, 32768);
  std::vector<std::complex<double>> buf(4096), scratch(4096);
  for (int i = 0; i < 4096; ++i) buf[i] = s.l[i];
  dsp::fft::Plan<double>::forward(4096).transform(buf, scratch);
  size_t strongest = 1;
  for (size_t k = 1; k < 128; ++k)
    if (std::abs(buf[16 * k]) > std::abs(buf[16 * strongest])) strongest = k;
  EXPECT_EQ(strongest, 8u);
  EXPECT_NEAR(20 * std::log10(std::abs(buf[16 * 8]) / std::abs(buf[16])), 44.7, 0.5);

  // An oscillator may be its own fm source: its plain modulator copy from its own state.
  p.freq = 220.0f;
  p.warp = Fm;
  p.warp_amt = 0.6f;
  Osc self;
  std::vector<float> out;
  const auto table = basic();
  for (int chunk = 0; chunk < 100; ++chunk) {
    float mod[kChunk];
    self.mod_phase = modulator_signal(*table, nearest_frame(*table, p.pos), p.freq, kRate, self.mod_phase, 16, mod);
    Buses b{};
    render_osc(self, p, *table, mod, 16, kRate, b);
    out.insert(out.end(), b[0].l.begin(), b[0].l.begin() + 16);
  }
  EXPECT_EQ(self.mod_phase, uint32_t(1600u * phase_step(220.0f, kRate)));
  for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.01f);
}

TEST(OndrilOscillator, FramesAndCrossfades) {
  // One frame: read at that frame with mix 0 whatever the position.
  const tb::Table single = tb::build(std::vector<tb::Spectrum>{tb::spectrum(1, 0.0f)});
  OscParams p;
  p.freq = 330.0f;
  p.pos = 0.0f;
  const Out at0 = render(p, 1600, single);
  p.pos = 0.7f;
  EXPECT_EQ(render(p, 1600, single).l, at0.l);

  // Three frames: a sine, then two silent ones. Going from position 0.25 (mix 0.5) to 0.45
  // (mix 0.9) ramps the mix across the chunk in off and ring mode, and jumps in the others.
  tb::Spectrum sine(tb::kBins), silent(tb::kBins);
  sine[1] = {0.0f, -1.0f};
  const tb::Table three = tb::build(std::vector<tb::Spectrum>{sine, silent, silent});
  std::vector<float> ones(16, 1.0f);
  for (uint32_t warp : {uint32_t(Off), uint32_t(Ring), uint32_t(Mirror)}) {
    OscParams q;
    q.freq = 440.0f;
    q.level = 1.0f;
    q.warp = warp;  // mirror at depth 0 reads the phase unchanged
    Osc o, ref;
    Buses b{}, rb{};
    q.pos = 0.25f;
    render_osc(o, q, three, ones.data(), 16, kRate, b);
    OscParams r = q;
    r.pos = 0.0f;
    render_osc(ref, r, three, ones.data(), 16, kRate, rb);
    b = {};
    rb = {};
    q.pos = 0.45f;
    render_osc(o, q, three, ones.data(), 16, kRate, b);
    render_osc(ref, r, three, ones.data(), 16, kRate, rb);
    for (int i = 0; i < 16; ++i) {
      if (std::fabs(rb[0].l[i]) < 0.2f) continue;
      const float mix = warp == Mirror ? 0.9f : 0.5f + 0.4f * float(i + 1) / 16.0f;
      EXPECT_NEAR(b[0].l[i] / rb[0].l[i], 1.0f - mix, 1e-3f) << "warp " << warp << " frame " << i;
    }
  }
}

TEST(OndrilOscillator, LevelPanRouteAndGainRamps) {
  OscParams p;
  p.freq = 440.0f;
  p.pos = kSine;
  p.level = 0.5f;
  p.pan = -1.0f;
  p.route = 2;  // both filters
  Osc o;
  Buses b{};
  render_osc(o, p, *basic(), nullptr, 16, kRate, b);
  EXPECT_EQ(b[0].l, b[1].l);
  for (float v : b[0].r) EXPECT_LT(std::fabs(v), 1e-7f);  // hard left
  for (float v : b[2].l) EXPECT_EQ(v, 0.0f);
  EXPECT_NEAR(o.gain_l, 0.5f * std::sqrt(2.0f), 1e-6f);

  // A level change ramps across the next chunk: the last frame reaches the new gain.
  const Osc before = o;
  p.level = 1.0f;
  p.route = 3;
  Buses c{};
  render_osc(o, p, *basic(), nullptr, 16, kRate, c);
  Osc steady = before;
  steady.gain_l = 1.0f * std::sqrt(2.0f);
  Buses d{};
  render_osc(steady, p, *basic(), nullptr, 16, kRate, d);
  EXPECT_NEAR(c[2].l[15], d[2].l[15], 1e-6f);
  EXPECT_NEAR(c[2].l[0], d[2].l[0] * (0.5f + 0.5f / 16.0f), 1e-6f);
  for (float v : c[0].l) EXPECT_EQ(v, 0.0f);

  // A zero-length chunk does nothing.
  const Osc kept = o;
  Buses e{};
  render_osc(o, p, *basic(), nullptr, 0, kRate, e);
  EXPECT_EQ(o.phases, kept.phases);
}

TEST(OndrilOscillator, RenderingAllocatesNothing) {
  const auto held = basic();
  const tb::Table& t = *held;
  std::vector<float> mod(64, 0.3f);
  Osc o;
  Buses b{};
  OscParams p;
  p.unison = 16;
  p.warp = Fm;
  p.warp_amt = 0.7f;
  render_osc(o, p, t, mod.data(), 64, kRate, b);
  testing_support::AllocCounter count;
  for (uint32_t w = 0; w < 10; ++w) {
    p.warp = w;
    p.pos = 0.1f * float(w);
    render_osc(o, p, t, mod.data(), 64, kRate, b);
    modulator_signal(t, 1, 100.0f, kRate, o.mod_phase, 64, mod.data());
  }
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
