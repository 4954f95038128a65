// Position functions of parameter rows.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/param/position.h"

namespace {

// Checks that norm_of and denorm_of undo each other on linear and logarithmic rows, that both
// clamp out-of-range input, and that a row with its limits swapped ends the process.
TEST(ParamPosition, LinearAndLogarithmicRowsMapBothWays) {
  struct Case {
    dsp::ParamSpec row;
    double value, position;
  };
  // Halfway on a logarithmic row is the geometric mean, sqrt(20 * 20000) = 632.46 for freq; on a
  // linear row it is the arithmetic mean, (1 + 100) / 2 = 50.5 for rate.
  const Case cases[] = {
      {{"mix", "", "", 0, 1, 0.5}, 0.25, 0.25},
      {{"gain", "dB", "", -24, 24, 0}, 0, 0.5},
      {{"freq", "Hz", "", 20, 20000, 1000}, 632.4555320336759, 0.5},
      {{"freq", "Hz", "", 0, 20000, 1000}, 5000, 0.25},  // minimum 0: linear
      {{"attack", "ms", "", 1, 100, 10}, 10, 0.5},
      {{"ratio", ":1", "", 1, 16, 4}, 4, 0.5},
      {{"q", "Q", "", 0.1, 10, 1}, 1, 0.5},
      {{"rate", "hz", "", 1, 100, 10}, 50.5, 0.5},  // units compare with case: linear
      {{"semi", "st", "", -12, 12, 0}, 6, 0.75},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(param::norm_of(c.row, c.value), c.position, 1e-12) << c.row.unit;
    // The tolerance scales with the value, and the floor of 1.0 keeps it above zero for the gain
    // row's 0.
    EXPECT_NEAR(param::denorm_of(c.row, c.position), c.value, 1e-9 * std::max(1.0, c.value)) << c.row.unit;
  }
}

TEST(ParamPosition, ValuesAndPositionsAreClamped) {
  const dsp::ParamSpec freq{"freq", "Hz", "", 20, 20000, 1000};
  EXPECT_EQ(param::norm_of(freq, 5), 0);
  EXPECT_EQ(param::norm_of(freq, 1e9), 1);
  EXPECT_EQ(param::denorm_of(freq, -1), 20);
  EXPECT_NEAR(param::denorm_of(freq, 2), 20000, 1e-9);
  const dsp::ParamSpec flat{"f", "Hz", "", 50, 50, 50};
  EXPECT_EQ(param::norm_of(flat, 50), 0);  // zero-width log row sits at 0, not 0 / 0
  const dsp::ParamSpec lin{"l", "", "", 3, 3, 3};
  EXPECT_EQ(param::norm_of(lin, 3), 0);
}

TEST(ParamPositionDeathTest, AnInvertedRowStopsTheProgram) {
  const dsp::ParamSpec bad{"bad", "", "", 1, 0, 0};
  // The death check runs the call in a child process, so the test program itself survives.
  EXPECT_DEATH(param::norm_of(bad, 0.5), "");
}

}  // namespace
