/*
 * Pins down the saturator's static curves, picked by a mode number: their limits far from zero,
 * zero crossing, symmetry, slope near zero, and the handling of NaN and of modes past the last.
 * One table of limits drives the first two tests.
 */
#include "engine/dsp/builtin/saturator_shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dsp::builtin::saturator_shape;

// Where each curve settles far above and far below zero.
struct Limits {
  uint8_t mode;
  float high, low;
};
constexpr Limits kLimits[] = {
    {0, 1.0f, -1.0f},          // soft
    {1, 1.0f, -1.0f / 0.7f},   // warm
    {2, 1.0f, -1.0f},          // hard clip
    {3, 1.0f, -1.0f},          // fuzz
    {4, 0.7744f, -1.4111f},    // tube preamp
    {5, 1.05f, -0.95f},        // console
    {6, 1.0f, -1.0f},          // tape
    {7, 1.0f, -1.0f / 1.8f},   // pentode
    {8, 0.425f, -0.575f},      // transistor
};

TEST(SaturatorShape, EveryModeApproachesItsLimitsAtLargeInputs) {
  for (const Limits& c : kLimits) {
    // Squaring 1e30 overflows a float, so a curve using powers of x must still settle at its limit
    // there.
    for (float x : {60.0f, 1e4f, 1e6f, 1e30f}) {
      EXPECT_NEAR(saturator_shape(c.mode, x), c.high, 2e-3f) << int(c.mode) << " at " << x;
      EXPECT_NEAR(saturator_shape(c.mode, -x), c.low, 2e-3f) << int(c.mode) << " at " << -x;
    }
  }
}

TEST(SaturatorShape, EveryCurvePassesThroughZero) {
  for (const Limits& c : kLimits) EXPECT_NEAR(saturator_shape(c.mode, 0.0f), 0.0f, 1e-6f) << int(c.mode);
  EXPECT_EQ(saturator_shape(0, 0.0f), 0.0f);
}

TEST(SaturatorShape, ModesAboveTheLastAreTheTransistor) {
  // Wrapping modulo 9 would turn mode 9 into mode 0; these values require a fallback to 8 instead.
  for (float x : {-3.0f, -0.4f, 0.0f, 0.2f, 1.5f, 40.0f})
    for (uint8_t mode : {9, 17, 255}) EXPECT_EQ(saturator_shape(mode, x), saturator_shape(8, x)) << x;
}

TEST(SaturatorShape, SymmetricCurvesAreOdd) {
  // Equality is exact: negating the input may change only the sign of the result.
  for (uint8_t mode : {0, 2, 3})
    for (float x : {0.1f, 0.5f, 1.3f, 7.0f}) EXPECT_EQ(saturator_shape(mode, -x), -saturator_shape(mode, x));
}

TEST(SaturatorShape, TubeAndConsoleStartWithUnitSlope) {
  // Near zero the tube curve is the tangent of tanh at 0.3 normalised to slope 1.
  const float h = 1e-3f;
  // As the curve passes through zero, output over input is the slope: h = 0.001 must give 0.000998
  // to 0.001002.
  EXPECT_NEAR(saturator_shape(4, h) / h, 1.0f, 2e-3f);
  EXPECT_NEAR(saturator_shape(5, h) / h, 1.0f, 2e-3f);
  EXPECT_EQ(saturator_shape(2, 0.5f), 0.5f);
}

TEST(SaturatorShape, FuzzPassesNan) { EXPECT_TRUE(std::isnan(saturator_shape(3, NAN))); }

}  // namespace
