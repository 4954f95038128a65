// The opto compressor: the identity at mix 0, the program-dependent slow release, the soft limit
// switch and the two-stage recovery.
#include "engine/dsp/classic/opto.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::Rig;
using dsp::classic::Opto;
using namespace testing_support;

TEST(Opto, Mix0ReturnsTheInputBitForBit) {
  const std::vector<float> x = noise(24000, 3, 0.9);
  Rig rig("opto", {{"mix", 0.0}, {"peak_reduction", 1.0}, {"gain_db", 20.0}, {"warmth", 1.0}});
  EXPECT_EQ(rig.run(x), x);
}

TEST(Opto, TenSecondsOfHardWorkStretchTheSlowReleaseTowardFiveSeconds) {
  Rig rig("opto", {{"peak_reduction", 1.0}});
  rig.run(sine(220.0, 48000.0, 480000, 1.0));
  EXPECT_GT(rig.meter(2), 4.8f);
  EXPECT_LE(rig.meter(2), 5.0f);
  EXPECT_GT(rig.meter(1), 0.95f);
  EXPECT_FLOAT_EQ(rig.meter(2), Opto::slow_release_s(rig.meter(1)));
}

TEST(Opto, OneShortHitLeavesTheSlowReleaseNearOneSecond) {
  Rig rig("opto", {{"peak_reduction", 1.0}});
  std::vector<float> x = sine(220.0, 48000.0, 2400, 1.0);  // 50 ms
  x.resize(48000, 0.0f);
  rig.run(x);
  EXPECT_LT(rig.meter(2), 1.2f);
}

TEST(Opto, TheMemoryDoesNotChargeAtOneDecibelOrLess) {
  // Threshold -14.8 dB with a 12 dB knee: a -22 dBFS sine lies below the knee's start.
  Rig rig("opto");
  rig.run(sine(220.0, 48000.0, 96000, std::pow(10.0, -22.0 / 20.0)));
  EXPECT_LE(rig.meter(0), 1.0f);
  EXPECT_EQ(rig.meter(1), 0.0f);
  EXPECT_FLOAT_EQ(rig.meter(2), 1.0f);
}

TEST(Opto, PeakReduction0LeavesAFullScaleSineUnreduced) {
  Rig rig("opto", {{"peak_reduction", 0.0}});
  rig.run(sine(1000.0, 48000.0, 9600, 1.0));
  EXPECT_EQ(rig.meter(0), 0.0f);
}

TEST(Opto, TheReductionFallsToHalfTheSlowPartWithinAbout60ms) {
  Rig rig("opto", {{"peak_reduction", 0.8}});
  std::vector<float> x = sine(220.0, 48000.0, 48000, 1.0), r = x;
  rig.run(x, r);
  const float loud = rig.meter(0);
  EXPECT_GT(loud, 10.0f);
  std::vector<float> quiet(24000, 0.0f), qr = quiet;  // 500 ms of silence: fast part gone
  rig.run(quiet, qr);
  EXPECT_NEAR(rig.meter(0), rig.meter(3), 1e-4f);
  EXPECT_GT(rig.meter(3), 0.5f);  // the slow tail still holds part of it
}

TEST(Opto, TheLimitSwitchMorphsOverAbout25ms) {
  const std::vector<float> x = sine(220.0, 48000.0, 4800, 0.9);
  Rig rig("opto", {{"peak_reduction", 0.7}});
  std::vector<float> a = x, ar = x;
  rig.run(a, ar);
  const float before = rig.meter(0);
  dsp::ParamMap p = rig.params;
  p["limit"] = 1.0;
  rig.dev->set_params(p);
  std::vector<float> b(48, 0.0f);  // 1 ms after the switch the ratio has hardly moved
  for (size_t i = 0; i < b.size(); ++i) b[i] = x[i];
  std::vector<float> br = b;
  rig.run(b, br);
  EXPECT_NEAR(rig.meter(0), before, 0.6f);
  std::vector<float> c = sine(220.0, 48000.0, 48000, 0.9), cr = c;
  rig.run(c, cr);
  EXPECT_GT(rig.meter(0), before + 1.0f);  // firmer ratio once settled
}

TEST(Opto, AnEmptyBlockStillWritesTheMeters) {
  Rig rig("opto", {{"peak_reduction", 1.0}});
  std::vector<float> x = sine(220.0, 48000.0, 4800, 1.0), r = x;
  rig.run(x, r);
  const float words[4] = {rig.meter(0), rig.meter(1), rig.meter(2), rig.meter(3)};
  rig.dev->tap()->store(0, -1.0f);
  rig.dev->process(x.data(), r.data(), 0, rig.ctx);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(rig.meter(w), words[w]) << w;
}

}  // namespace

namespace {

// The steady reduction (dB) of a 1 kHz tone at `level_db` (peak), from the output's level once
// the slow stage has settled. Warmth 0 keeps the output stage nearly linear.
double settled_reduction_db(double peak_reduction, double level_db) {
  Rig rig("opto", {{"peak_reduction", peak_reduction}, {"warmth", 0.0}});
  const double a = std::pow(10.0, level_db / 20.0);
  std::vector<float> x = sine(1000.0, 48000.0, 48000 * 6, a), r = x;
  rig.run(x, r);
  return -to_db(rms(x, 48000 * 5) / (a / std::sqrt(2.0)));
}

TEST(Opto, ThePeakReductionKnobMovesTheThresholdOver52dB) {
  // The threshold sits at +6 dB at 0 and -46 dB at 1: a tone 26 dB quieter at 1 is reduced as a
  // tone at 0.5, and one at the bottom of the range as much as a tone 52 dB louder at the top.
  const double top = settled_reduction_db(1.0, -40.0);
  EXPECT_GT(top, 3.0);
  EXPECT_NEAR(settled_reduction_db(0.5, -14.0), top, 0.5);
  EXPECT_LT(settled_reduction_db(1.0, -58.0), 0.1);  // 12 dB under the threshold: below the knee
  EXPECT_LT(settled_reduction_db(0.0, 0.0), 0.1);
}

}  // namespace
