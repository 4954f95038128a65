/*
 * Checks the reverb's delay lines and the figures computed about it against fixed numbers. The
 * line tests build and tick real combs and allpasses, while the figure tests call plain functions
 * of a parameter map, sample rate, frequency or tempo. Those calls share no state, so their order
 * is free; the comb checks do depend on order, because each tick moves the line on.
 */
#include "engine/dsp/space/figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/dsp/space/lines.h"
#include "engine/dsp/space/tunings.h"
#include "tests/support/device_rig.h"

namespace {

using dsp::ParamMap;
using testing_support::params;
namespace space = dsp::space;

TEST(ReverbLines, ClassicLengthsFollowTheRateAndNeverFallBelowOne) {
  space::Classic c;
  c.build(48000.0f);
  ASSERT_EQ(c.combs[0].size(), 8u);
  ASSERT_EQ(c.allpasses[1].size(), 4u);
  // At 48 kHz the second channel's first comb and first allpass are both 25 samples longer than
  // the first channel's, which keeps the two sides from echoing in step.
  EXPECT_EQ(c.combs[0][0].line.size(), 1214u);
  EXPECT_EQ(c.combs[1][0].line.size(), 1239u);
  EXPECT_EQ(c.allpasses[0][0].line.size(), 605u);
  EXPECT_EQ(c.allpasses[1][0].line.size(), 630u);
  // Scaled down from 1214 samples at 48 kHz, the first comb would span about half a sample at a
  // rate of 20, so a minimum length has to step in.
  for (float rate : {1.0f, 0.001f, 20.0f}) {
    c.build(rate);
    for (int ch = 0; ch < 2; ++ch) {
      for (const auto& comb : c.combs[ch]) EXPECT_GE(comb.line.size(), 1u) << rate;
      for (const auto& ap : c.allpasses[ch]) EXPECT_GE(ap.line.size(), 1u) << rate;
    }
  }
}

TEST(ReverbLines, CombAndAllpassFlushTinyValuesToExactZeros) {
  space::Comb comb(3);
  space::Ap ap(2);
  // 1e-21 is still a normal float, so the stored zero must come from an explicit threshold and not
  // from the processor's denormal handling.
  comb.tick(1e-21f, 0.5f, 0.2f);
  ap.tick(1e-21f);
  EXPECT_EQ(comb.line[0], 0.0f);
  EXPECT_EQ(ap.line[0], 0.0f);
  // A unit impulse comes back after one trip round the comb, then damped and fed back.
  space::Comb c(2);
  EXPECT_EQ(c.tick(1.0f, 0.5f, 0.0f), 0.0f);
  EXPECT_EQ(c.tick(0.0f, 0.5f, 0.0f), 0.0f);
  // The line holds two samples, so the impulse written by the first tick returns on the third. Fed
  // back at 0.5, it returns on the fifth at half height.
  EXPECT_EQ(c.tick(0.0f, 0.5f, 0.0f), 1.0f);
  EXPECT_EQ(c.tick(0.0f, 0.5f, 0.0f), 0.0f);
  EXPECT_EQ(c.tick(0.0f, 0.5f, 0.0f), 0.5f);
}

TEST(ReverbFigures, WithoutAMapTheyDescribeTheClassicAlgorithm) {
  EXPECT_FLOAT_EQ(space::build_secs(), 0.03f);
  EXPECT_TRUE(space::early_taps().empty());
  // The tempo of 120 has no effect here: with no sync value in the map, the delay is a fixed 20
  // ms.
  EXPECT_DOUBLE_EQ(space::predelay_secs({}, 120.0), 0.02);
  EXPECT_NEAR(space::rt60({}, 48000.0f, 250.0f), 1.523, 0.001);
  EXPECT_NEAR(space::rt60({}, 48000.0f, 6000.0f), 1.058, 0.001);
}

TEST(ReverbFigures, DecayTimes) {
  struct Case {
    ParamMap map;
    float freq;
    double want, tol;
  };
  // With zero damping one size gives 1.525 s at all three frequencies. With damping 0.4, the 1.8 s
  // decay drops to 1.368 s at 6 kHz.
  const Case cases[] = {
      {params({{"damping", 0.0}, {"size", 0.6}}), 250.0f, 1.525, 0.001},
      {params({{"damping", 0.0}, {"size", 0.6}}), 6000.0f, 1.525, 0.001},
      {params({{"damping", 0.0}, {"size", 0.6}}), 20000.0f, 1.525, 0.001},
      {params({{"damping", 0.0}, {"size", 1.0}}), 1000.0f, 10.68, 0.01},
      {params({{"algo", 2}, {"size", 0.6}, {"decay_s", 1.8}, {"damping", 0.4}}), 250.0f, 1.799, 0.001},
      {params({{"algo", 2}, {"size", 0.6}, {"decay_s", 1.8}, {"damping", 0.4}}), 6000.0f, 1.368, 0.001},
  };
  for (const Case& c : cases) EXPECT_NEAR(space::rt60(c.map, 48000.0f, c.freq), c.want, c.tol) << c.freq;
  // Without damping a network decays in decay_s (at least 0.05 s) at every frequency (space's
  // loop is too long for a loop gain above 1e-6 at the shortest decays).
  for (int algo = 1; algo <= 5; ++algo)
    for (double decay : {0.01, 0.05, 2.5, 40.0})
      for (float f : {20.0f, 1000.0f, 12000.0f, 30000.0f}) {
        if (algo == 5 && decay < 0.5) continue;
        const auto m = params({{"algo", double(algo)}, {"damping", 0.0005}, {"decay_s", decay}});
        // The tolerance is relative: a decay of 0.01 is expected as 0.05 s within 0.00005, and 40
        // s within 0.04.
        EXPECT_NEAR(space::rt60(m, 48000.0f, f), std::max(decay, 0.05), std::max(decay, 0.05) * 1e-3)
            << algo << " " << decay << " " << f;
      }
}

TEST(ReverbFigures, BuildUpAndEarlyTaps) {
  EXPECT_NEAR(space::build_secs(params({{"algo", 2}, {"size", 0.6}})), 0.10274, 1e-6);
  EXPECT_NEAR(space::build_secs(params({{"algo", 1}, {"size", 0.6}})), 0.05819, 1e-6);
  const auto taps = space::early_taps(params({{"algo", 3}, {"size", 0.6}, {"early", 0.5}}));
  ASSERT_EQ(taps.size(), 8u);
  EXPECT_NEAR(taps[0].first, 0.00341, 1e-6);
  EXPECT_NEAR(taps[0].second, -0.915, 0.001);
  EXPECT_NEAR(taps[1].first, 0.00583, 1e-6);
  EXPECT_NEAR(taps[1].second, -2.327, 0.001);
  EXPECT_TRUE(space::early_taps(params({{"algo", 1}})).empty());
  EXPECT_TRUE(space::early_taps(params({{"algo", 2}, {"early", 0.0}})).empty());
  // algo is rounded half away from zero and kept in 0..5.
  EXPECT_EQ(space::algo_of(1.5), 2);
  EXPECT_EQ(space::algo_of(-3.0), 0);
  EXPECT_EQ(space::algo_of(7.0), 5);
  // NaN fails every comparison, so clamping alone may let it through, and converting it to an
  // integer is undefined.
  EXPECT_EQ(space::algo_of(std::nan("")), 0);
}

TEST(ReverbFigures, PreDelay) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_DOUBLE_EQ(space::predelay_secs(params({{"predelay_sync", 0.25}}), 120.0), 0.125);
  // 15 s is 0.25 beats at 60 / 1, so a zero or NaN tempo counts as 1 beat per minute.
  EXPECT_DOUBLE_EQ(space::predelay_secs(params({{"predelay_sync", 0.25}}), 0.0), 15.0);
  EXPECT_DOUBLE_EQ(space::predelay_secs(params({{"predelay_sync", 0.25}}), nan), 15.0);
  EXPECT_DOUBLE_EQ(space::predelay_secs(params({{"predelay_sync", 0.0}, {"predelay_ms", 35.0}}), 120.0), 0.035);
  EXPECT_DOUBLE_EQ(space::predelay_secs(params({{"predelay_sync", 0.0}}), 120.0), 0.02);
}

TEST(ReverbFigures, DampingPoleGivesTheAskedGainAtTheReferenceFrequency) {
  for (float sr : {44100.0f, 48000.0f, 96000.0f})
    for (float l : {0.2f, 0.5f, 0.9f}) {
      const float p = space::damping_pole(l, sr);
      // The reference is 8 kHz unless 0.45 of the rate is lower; at 44.1 kHz that limit is 19845
      // Hz, so all three rates use 8 kHz.
      const double w = 2.0 * M_PI * std::min(0.45 * sr, 8000.0) / sr;
      // Magnitude response of the one-pole lowpass y = (1 - p) * x + p * y_prev at w.
      const double g = (1.0 - p) / std::sqrt(double(p) * p + 1.0 - 2.0 * p * std::cos(w));
      EXPECT_NEAR(g, l, 2e-3) << sr << " " << l;
    }
  EXPECT_EQ(space::damping_pole(1.0f, 48000.0f), space::damping_pole(0.99999f, 48000.0f));
}

}  // namespace
