#include "engine/dsp/tap/loudness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using dsp::tap::Loudness;

// The broadcast loudness standard's K-weighting as it publishes it for 48 kHz: the shelf, then
// the high-pass (b0, b1, b2, a1, a2).
using Section = std::array<double, 5>;
constexpr Section kStandardShelf = {1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                    0.73248077421585};
constexpr Section kStandardHighpass = {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

// The reference meter's sections at any rate: the same analogue design from the standard's
// unrounded corner, Q and gain, in 64-bit arithmetic.
std::array<Section, 2> reference_sections(double rate) {
  const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
  double K = std::tan(M_PI * f0 / rate);
  const double vh = std::pow(10.0, gain_db / 20.0), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + K / q + K * K;
  const Section shelf = {(vh + vb * K / q + K * K) / a0, 2.0 * (K * K - vh) / a0, (vh - vb * K / q + K * K) / a0,
                         2.0 * (K * K - 1.0) / a0, (1.0 - K / q + K * K) / a0};
  const double fh = 38.13547087602444, qh = 0.5003270373238773;
  K = std::tan(M_PI * fh / rate);
  a0 = 1.0 + K / qh + K * K;
  const Section hp = {1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / qh + K * K) / a0};
  return {shelf, hp};
}

double section_db(const Section& c, double freq, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * freq / rate), z2 = z1 * z1;
  return 20.0 * std::log10(std::abs((c[0] + c[1] * z1 + c[2] * z2) / (1.0 + c[3] * z1 + c[4] * z2)));
}

// The reference weighting of a frequency at a rate, in dB.
double reference_db(double freq, double rate) {
  const auto [shelf, hp] = reference_sections(rate);
  return section_db(shelf, freq, rate) + section_db(hp, freq, rate);
}

// What the meter's own K-weighting does to a frequency, in dB.
double k_weighting_db(double freq, float rate) {
  return 20.0 * std::log10(Loudness::k_shelf(rate).magnitude(freq, rate) *
                           Loudness::k_highpass(rate).magnitude(freq, rate));
}

void feed(Loudness& m, const std::vector<float>& x) {
  for (float v : x) m.push(v, v);
}

TEST(Loudness, TheWeightingIsTheStandardsFilterAtEveryRate) {
  // The reference design is the published filter at 48 kHz.
  const auto [ref_shelf, ref_hp] = reference_sections(48000.0);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(ref_shelf[k], kStandardShelf[k], 1e-12) << k;
    EXPECT_NEAR(ref_hp[k], kStandardHighpass[k], 1e-8) << k;  // published to 32-bit precision
  }
  // The meter's sections at 48 kHz are the published ones up to the rounding of the corners,
  // Q and gain, and to 32-bit coefficients.
  const dsp::Biquad shelf = Loudness::k_shelf(48000.0f), hp = Loudness::k_highpass(48000.0f);
  const Section ours[2] = {{shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2}, {hp.b0, hp.b1, hp.b2, hp.a1, hp.a2}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(ours[0][k], kStandardShelf[k], 1e-4) << "shelf " << k;
    EXPECT_NEAR(ours[1][k], kStandardHighpass[k], 1e-6) << "high-pass " << k;
  }
  // At every rate the response follows the reference's: within 0.01 dB from 38 Hz up, and
  // within 0.04 dB at 20 Hz, where 32-bit coefficients of a corner this far below the rate
  // begin to show.
  struct Point { double freq, within_db; };
  const Point points[] = {{20, 0.04}, {38, 0.015}, {100, 0.01}, {500, 0.01}, {997, 0.01}, {1500, 0.01},
                          {1682, 0.01}, {3000, 0.01}, {6000, 0.01}, {10000, 0.01}, {16000, 0.01}};
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    for (const Point p : points)
      EXPECT_NEAR(k_weighting_db(p.freq, rate), reference_db(p.freq, rate), p.within_db) << p.freq << " Hz at " << rate;
  // Landmarks of the standard's curve: +0.69 dB at 997 Hz (what the -0.691 of a reading
  // cancels) and +4.04 dB at the top, the shelf's +4 dB and the high-pass's +0.04 dB.
  EXPECT_NEAR(reference_db(997.0, 48000.0), 0.691, 0.001);
  EXPECT_NEAR(reference_db(16000.0, 48000.0), 4.043, 0.002);
}

// The sections at 48 kHz coefficient by coefficient. The high-pass is the published one to
// 32-bit precision. The shelf is the standard's analogue design from the meter's rounded
// corner, Q and gain (1681.97 Hz, 0.7072, +4 dB) to 32-bit precision; those roundings move its
// coefficients from the published ones by at most 6.3e-5.
TEST(Loudness, TheSectionsAt48kHzAreTheStandardsCoefficients) {
  const dsp::Biquad shelf = Loudness::k_shelf(48000.0f), hp = Loudness::k_highpass(48000.0f);
  const Section ours_shelf = {shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2};
  const Section ours_hp = {hp.b0, hp.b1, hp.b2, hp.a1, hp.a2};
  const double K = std::tan(M_PI * 1681.97 / 48000.0), q = 0.7072;
  const double vh = std::pow(10.0, 4.0 / 20.0), vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + K / q + K * K;
  const Section design = {(vh + vb * K / q + K * K) / a0, 2.0 * (K * K - vh) / a0, (vh - vb * K / q + K * K) / a0,
                          2.0 * (K * K - 1.0) / a0, (1.0 - K / q + K * K) / a0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(ours_hp[k], kStandardHighpass[k], 1e-6) << "high-pass " << k;
    EXPECT_NEAR(ours_shelf[k], design[k], 1e-6) << "shelf " << k;
    EXPECT_NEAR(ours_shelf[k], kStandardShelf[k], 6.5e-5) << "shelf " << k;
  }
}

// Rates too low for the shelf's corner (below 2 x 1681.97 Hz) hold the corners below half the
// rate: both sections stay stable and the readings finite, for a tone and for full-scale noise
// (what they read at such rates means little: the high-pass's pass band grows with its clamped
// corner).
TEST(Loudness, TheMeterStaysFiniteAtVeryLowRates) {
  for (const float rate : {8.0f, 100.0f, 1000.0f, 2000.0f, 3000.0f, 3360.0f, 3400.0f}) {
    for (const dsp::Biquad& b : {Loudness::k_shelf(rate), Loudness::k_highpass(rate)}) {
      // Both poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
      EXPECT_LT(std::fabs(b.a2), 1.0f) << rate;
      EXPECT_LT(std::fabs(b.a1), 1.0f + b.a2) << rate;
    }
    Loudness m;
    m.prepare(rate);
    uint32_t seed = 7;
    const size_t n = size_t(std::max(4.0f * rate, 64.0f));
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float noise = float(int32_t(seed)) / 2147483648.0f;
      const float tone = 0.5f * float(std::sin(2.0 * M_PI * 0.1 * double(i)));
      m.push(noise, tone);
    }
    EXPECT_TRUE(std::isfinite(m.momentary())) << rate;
    EXPECT_TRUE(std::isfinite(m.short_term())) << rate;
    EXPECT_GT(m.momentary(), -60.0f) << rate << ": the blocks were counted";
    EXPECT_TRUE(std::isfinite(m.peak_max())) << rate;
  }
}

TEST(Loudness, TonesFrom20HzTo10kHzReadWhatTheReferenceMeterReads) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (double f : {20.0, 50.0, 100.0, 250.0, 997.0, 2000.0, 5000.0, 10000.0}) {
      Loudness m;
      m.prepare(rate);
      feed(m, testing_support::sine(f, rate, size_t(rate * 3.5), 0.1));
      // Both channels' energies add: 2 x (0.1 |H|)^2 / 2.
      const double want = -20.0 + reference_db(f, rate) - 0.691;
      EXPECT_NEAR(m.momentary(), want, 0.05) << f << " Hz at " << rate;
      EXPECT_NEAR(m.short_term(), want, 0.05) << f << " Hz at " << rate;
    }
  }
}

// Pink noise (white noise through a three-pole approximation of -3 dB per octave), different
// in the two channels, against the reference weighting run in 64-bit arithmetic over the same
// samples and the same blocks.
TEST(Loudness, PinkNoiseReadsWhatTheReferenceMeterReads) {
  auto pink = [](size_t n, uint32_t seed) {
    const auto white = testing_support::noise(n, seed, 0.1);
    std::vector<float> out(n);
    double p0 = 0, p1 = 0, p2 = 0;
    for (size_t i = 0; i < n; ++i) {
      p0 = 0.99765 * p0 + white[i] * 0.0990460;
      p1 = 0.96300 * p1 + white[i] * 0.2965164;
      p2 = 0.57000 * p2 + white[i] * 1.0526913;
      out[i] = float(p0 + p1 + p2 + white[i] * 0.1848);
    }
    return out;
  };
  auto weighted_energy = [](const std::vector<float>& x, double rate, size_t from) {
    double e = 0;
    const auto [shelf, hp] = reference_sections(rate);
    double sx1 = 0, sx2 = 0, sy1 = 0, sy2 = 0, hx1 = 0, hx2 = 0, hy1 = 0, hy2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const double v = x[i];
      const double s = shelf[0] * v + shelf[1] * sx1 + shelf[2] * sx2 - shelf[3] * sy1 - shelf[4] * sy2;
      sx2 = sx1, sx1 = v, sy2 = sy1, sy1 = s;
      const double h = hp[0] * s + hp[1] * hx1 + hp[2] * hx2 - hp[3] * hy1 - hp[4] * hy2;
      hx2 = hx1, hx1 = s, hy2 = hy1, hy1 = h;
      if (i >= from) e += h * h;
    }
    return e;
  };
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Loudness m;
    m.prepare(rate);
    const size_t block = m.block_length(), n = 32 * block;
    const auto l = pink(n, 5), r = pink(n, 6);
    for (size_t i = 0; i < n; ++i) m.push(l[i], r[i]);
    auto reading = [&](size_t blocks) {
      const size_t from = n - blocks * block;
      return 10.0 * std::log10((weighted_energy(l, rate, from) + weighted_energy(r, rate, from)) / double(blocks * block)) -
             0.691;
    };
    EXPECT_NEAR(m.momentary(), reading(4), 0.05) << rate;
    EXPECT_NEAR(m.short_term(), reading(30), 0.05) << rate;
  }
}

TEST(Loudness, ReadingsChangeOncePerHundredMilliseconds) {
  struct Case { float rate; uint32_t block; };
  for (const Case c : {Case{48000, 4800}, Case{44100, 4410}}) {
    Loudness m;
    m.prepare(c.rate);
    EXPECT_EQ(m.block_length(), c.block);
    const auto tone = testing_support::sine(997.0, c.rate, 2 * c.block, 0.5);
    for (uint32_t i = 0; i + 1 < c.block; ++i) m.push(tone[i], tone[i]);
    EXPECT_EQ(m.momentary(), -120.0f) << c.rate;
    m.push(tone[c.block - 1], tone[c.block - 1]);
    const float first = m.momentary();
    EXPECT_GT(first, -20.0f) << c.rate;
    for (uint32_t i = c.block; i + 1 < 2 * c.block; ++i) m.push(tone[i], tone[i]);
    EXPECT_EQ(m.momentary(), first) << "no reading between block ends";
  }
}

TEST(Loudness, MomentaryForgetsAfterFourBlocksShortTermAfterThirty) {
  const uint32_t block = 4800;
  Loudness m;
  m.prepare(48000);
  feed(m, testing_support::sine(997.0, 48000, block, 0.5));
  const double one = m.momentary();
  const std::vector<float> silence(block, 0.0f);
  auto after_silent_blocks = [&](int n) { for (int i = 0; i < n; ++i) feed(m, silence); };

  after_silent_blocks(3);
  EXPECT_NEAR(m.momentary(), one - 10.0 * std::log10(4.0), 0.05);
  after_silent_blocks(1);
  // Only the filters' decay after the tone stopped is left in the newest four.
  EXPECT_LT(m.momentary(), one - 40.0);
  EXPECT_NEAR(m.short_term(), one - 10.0 * std::log10(5.0), 0.05);
  after_silent_blocks(25);
  EXPECT_NEAR(m.short_term(), one - 10.0 * std::log10(30.0), 0.05);
  after_silent_blocks(1);
  EXPECT_LT(m.short_term(), one - 40.0);
}

TEST(Loudness, TruePeakFindsThePeakBetweenSamples) {
  // A full-scale sine at a quarter of the rate, sampled 45 degrees off its crests: every sample
  // reads 0.707, the waveform between them reaches 1.
  Loudness m;
  m.prepare(48000);
  const auto x = testing_support::sine(12000.0, 48000.0, 4800, 1.0, M_PI / 4);
  EXPECT_NEAR(testing_support::peak(x), std::sqrt(0.5), 1e-4);
  feed(m, x);
  EXPECT_GT(m.peak_max(), 0.95f);
  EXPECT_LT(m.peak_max(), 1.01f);
  EXPECT_EQ(m.peak_hold(), m.peak_max());
  m.decay_hold(0.5f);
  EXPECT_FLOAT_EQ(m.peak_hold(), 0.5f * m.peak_max());
}

TEST(Loudness, EveryPhaseOfTheInterpolatorSumsToOne) {
  for (const auto& phase : Loudness::make_table()) {
    double s = 0;
    for (float c : phase) s += c;
    EXPECT_NEAR(s, 1.0, 1e-6);
  }
}

TEST(Loudness, ClearGivesTheSameReadingsAsAFreshMeter) {
  const auto noise = testing_support::noise(30000, 7, 0.8);
  const auto tone = testing_support::sine(440.0, 48000.0, 20000, 0.3);
  Loudness used, fresh;
  used.prepare(48000);
  fresh.prepare(48000);
  feed(used, noise);
  used.clear();
  EXPECT_EQ(used.momentary(), -120.0f);
  EXPECT_EQ(used.peak_max(), 0.0f);
  feed(used, tone);
  feed(fresh, tone);
  EXPECT_EQ(used.momentary(), fresh.momentary());
  EXPECT_EQ(used.short_term(), fresh.short_term());
  EXPECT_EQ(used.peak_max(), fresh.peak_max());
}

TEST(Loudness, PushAllocatesNothing) {
  Loudness m;
  m.prepare(48000);
  const auto x = testing_support::noise(20000, 3);
  testing_support::AllocCounter count;
  feed(m, x);
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
