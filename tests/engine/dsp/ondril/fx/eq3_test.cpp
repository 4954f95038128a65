// The rack's three-band EQ: flat at 0 dB, a bell's gain at its frequency, and designs made only
// when a value changes.
#include "engine/dsp/ondril/fx/eq3.h"

#include <gtest/gtest.h>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
using namespace unit_rig;

TEST(Eq3, AllGainsZeroPassTheSignal) {
  fx::Eq3 eq;
  eq.prepare(64, kRate);
  const float p[] = {120, 0, 1000, 0, 0.8f, 7000, 0};
  const auto x = testing_support::noise(9600, 3, 0.9);
  const Stereo y = run(eq, p, both(x));
  EXPECT_LT(testing_support::max_diff(y.l, x), 1e-6);
  EXPECT_LT(testing_support::max_diff(y.r, x), 1e-6);
}

TEST(Eq3, BandGainsAtTheirFrequencies) {
  const struct {
    float p[7];
    double hz, db, tol;
  } cases[] = {
      {{120, 0, 1000, 6, 0.8f, 7000, 0}, 1000, 6.0, 0.05},   // bell
      {{120, 0, 1000, -12, 2, 7000, 0}, 1000, -12.0, 0.05},  // cut
      {{120, 9, 1000, 0, 0.8f, 7000, 0}, 20, 9.0, 0.1},     // low shelf well below its corner
      {{120, 0, 1000, 0, 0.8f, 3000, -6}, 20000, -6.0, 0.1},  // high shelf well above its corner
      {{120, 9, 1000, 0, 0.8f, 7000, 0}, 120, 4.5, 0.1},     // half the shelf at its corner
  };
  for (const auto& c : cases) {
    fx::Eq3 eq;
    eq.prepare(64, kRate);
    EXPECT_NEAR(sine_db(eq, c.p, c.hz), c.db, c.tol) << c.hz;
  }
}

TEST(Eq3, DesignsOnlyWhenAValueChanges) {
  fx::Eq3 eq;
  eq.prepare(64, kRate);
  float p[] = {120, 3, 1000, 0, 0.8f, 7000, 0};
  const auto x = both(std::vector<float>(640, 0.1f));
  run(eq, p, x);
  EXPECT_EQ(eq.designs(), 1u);
  p[4] = 0.9f;
  run(eq, p, x);
  EXPECT_EQ(eq.designs(), 2u);
  eq.prepare(64, kRate);
  run(eq, p, x);
  EXPECT_EQ(eq.designs(), 3u);
}

}  // namespace
