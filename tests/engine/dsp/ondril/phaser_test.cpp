// The synth rack's phaser on its own: the all-pass null at the centre, the stage count limits
// and the sweep's frequency range.
#include "engine/dsp/ondril/fx/phaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/rack_unit_rig.h"
#include "tests/support/signals.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using fx::Phaser;

// rate, depth, centre, feedback, mix, stages
std::vector<float> params(float stages, float depth = 0, float feedback = 0, float mix = 1) {
  return {0.4f, depth, 1000, feedback, mix, stages};
}

TEST(RackPhaser, EachStageTurnsNinetyDegreesAtTheCentre) {
  const auto x = ts::sine(1000, 48000, 24000, 0.5);
  for (float stages : {2.0f, 6.0f}) {
    Phaser p;
    p.prepare(64, 48000);
    const ts::Stereo y = ts::run_unit(p, params(stages), x, x);
    EXPECT_LT(ts::to_db(ts::rms(y.l, 12000) / ts::rms(x, 12000)), -100.0) << stages;
    EXPECT_LT(ts::to_db(ts::rms(y.r, 12000) / ts::rms(x, 12000)), -100.0) << stages;
  }
  // Four stages turn 360 degrees there: dry and all-passed add.
  Phaser p;
  const ts::Stereo y = ts::run_unit(p, params(4), x, x);
  EXPECT_NEAR(ts::to_db(ts::rms(y.l, 12000) / ts::rms(x, 12000)), 0.0, 0.01);
}

TEST(RackPhaser, StagesRunTwoToEight) {
  EXPECT_EQ(Phaser::stages(1), 2u);
  EXPECT_EQ(Phaser::stages(2.9f), 2u);
  EXPECT_EQ(Phaser::stages(5.5f), 5u);
  EXPECT_EQ(Phaser::stages(12), 8u);
  const auto n = ts::noise(4800, 7);
  auto out = [&](float stages) {
    Phaser p;
    return ts::run_unit(p, params(stages, 0.7f, 0.4f, 1), n, n).l;
  };
  EXPECT_EQ(out(1), out(2));
  EXPECT_EQ(out(12), out(8));
  EXPECT_NE(out(8), out(7));
  EXPECT_NE(out(3), out(2));
}

TEST(RackPhaser, TheSweepSpansTwoOctavesEachWayWithinItsLimits) {
  auto coef = [](double f) {
    const double g = std::tan(M_PI * f / 48000);
    return (g - 1) / (g + 1);
  };
  EXPECT_NEAR(Phaser::coefficient(0.0f, 1000, 1, 48000), coef(1000), 1e-6);
  EXPECT_NEAR(Phaser::coefficient(0.25f, 1000, 1, 48000), coef(4000), 1e-6);
  EXPECT_NEAR(Phaser::coefficient(0.75f, 1000, 1, 48000), coef(250), 1e-6);
  EXPECT_NEAR(Phaser::coefficient(0.25f, 8000, 1, 48000), coef(21600), 1e-6);
  EXPECT_NEAR(Phaser::coefficient(0.75f, 40, 1, 48000), coef(20), 1e-6);
  // Below 44.4 Hz the top is under 20 Hz; the top wins and the coefficient stays defined.
  EXPECT_TRUE(std::isfinite(Phaser::coefficient(0.75f, 100, 1, 40)));
  // A swept phaser: the right channel sweeps a quarter cycle later, so the two sides differ.
  Phaser p;
  const auto x = ts::noise(9600, 2);
  const ts::Stereo y = ts::run_unit(p, {2, 1, 900, 0.4f, 1, 6}, x, x);
  EXPECT_GT(ts::max_diff(y.l, y.r), 0.05);
  EXPECT_NEAR(p.phase(), std::fmod(2.0 * 9600 / 48000, 1.0), 1e-4);
}

}  // namespace
