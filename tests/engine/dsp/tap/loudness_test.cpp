#include "engine/dsp/tap/loudness.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

using dsp::tap::Loudness;

// What the meter's own K-weighting does to a frequency, in dB.
double k_weighting_db(double freq, float rate) {
  dsp::Biquad shelf, hp;
  shelf.set(dsp::FilterKind::HighShelf, rate, 1681.97f, 0.7072f, 4.0f);
  hp.set(dsp::FilterKind::HighPass, rate, 38.135f, 0.5003f, 0.0f);
  return 20.0 * std::log10(shelf.magnitude(freq, rate) * hp.magnitude(freq, rate));
}

void feed(Loudness& m, const std::vector<float>& x) {
  for (float v : x) m.push(v, v);
}

TEST(Loudness, SineAtMinus20DbfsReadsWhatTheFilterGives) {
  for (float rate : {48000.0f, 44100.0f}) {
    Loudness m;
    m.prepare(rate);
    feed(m, testing_support::sine(997.0, rate, size_t(rate * 4), 0.1));
    // Both channels' energies add: 2 x (0.1 |H|)^2 / 2.
    const double want = -20.0 + k_weighting_db(997.0, rate) - 0.691;
    EXPECT_NEAR(m.momentary(), want, 0.02) << rate;
    EXPECT_NEAR(m.short_term(), want, 0.02) << rate;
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
