// The auto-wah: where its cutoff settles for a level, and that a sine at that cutoff passes.
#include "engine/dsp/ondril/fx/wah.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
using namespace unit_rig;

// low_hz, range, sensitivity, res, direction, type, speed_ms, mix
constexpr float kDefaults[] = {350, 2.5f, 0.5f, 0.55f, 0, 0, 120, 1};

TEST(Wah, SilenceLeavesTheCutoffAtItsLowPoint) {
  fx::Wah wah;
  wah.prepare(64, kRate);
  run(wah, kDefaults, both(std::vector<float>(4800, 0.0f)));
  std::array<float, 8> m{};
  wah.meters(m);
  EXPECT_FLOAT_EQ(m[0], 350.0f);
  EXPECT_EQ(m[1], 0.0f);
}

TEST(Wah, ALevelSettlesTheCutoffAndASineThereWhereItPasses) {
  const struct {
    double hz, amplitude;
    float direction;
    double cutoff;
  } cases[] = {
      {1979.9, 0.5, 0, 350.0 * std::exp2(2.5)},                   // full level opens it fully
      {562.6, 0.01, 0, 350.0 * std::exp2(2.5 * std::sqrt(0.075))},  // a = sqrt(7.5 x 0.01)
      {1000.0, 0.5, 1, 350.0},                                      // down at full level stays low
  };
  for (const auto& c : cases) {
    fx::Wah wah;
    wah.prepare(64, kRate);
    float p[8];
    std::copy(std::begin(kDefaults), std::end(kDefaults), p);
    p[4] = c.direction;
    const double db = sine_db(wah, p, c.hz, {}, c.amplitude);
    EXPECT_NEAR(wah.cutoff(), c.cutoff, c.cutoff * 0.002) << c.hz;
    if (c.direction == 0) EXPECT_NEAR(db, 0.0, 0.3) << c.hz;
  }
}

TEST(Wah, RunsBeforePrepareAtAValidRate) {
  fx::Wah wah;
  const Stereo y = run(wah, kDefaults, both(testing_support::sine(1000, kRate, 4800, 0.5)));
  EXPECT_TRUE(testing_support::all_clean(y.l));
  EXPECT_GT(wah.cutoff(), 350.0f);
}

}  // namespace
