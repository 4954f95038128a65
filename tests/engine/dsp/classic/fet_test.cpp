// The FET compressor: its stepped ratios, the over-compressing "all" curve, the parallel dry path.
#include "engine/dsp/classic/fet.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/classic/fet_ratio.h"
#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::Rig;
using namespace testing_support;

// Envelope in dB (meter word 0) once a square wave of constant magnitude has settled: the gain
// computer sees the same peak every sample, so the envelope lands on the curve's value.
float settled_reduction(const dsp::ParamMap& p, double amplitude) {
  Rig rig("fet", p);
  rig.run(square(100.0, 48000.0, 96000, amplitude));
  return rig.meter(0);
}

TEST(FetRatio, ValuesReadAsTheirNearestStep) {
  struct {
    float in, ratio, slope, knee;
  } const cases[] = {
      {6.0f, 8, 0.875f, 4}, {5.0f, 4, 0.75f, 6},  {16.0f, 20, 0.95f, 2}, {4.0f, 4, 0.75f, 6},
      {12.0f, 12, 1.0f - 1.0f / 12.0f, 3},        {0.0f, 4, 0.75f, 6},   {-3.0f, 4, 0.75f, 6},
      {100.0f, 20, 0.95f, 2},
  };
  for (const auto& c : cases) {
    const dsp::classic::FetRatio r = dsp::classic::fet_ratio(c.in);
    EXPECT_EQ(r.ratio, c.ratio) << c.in;
    EXPECT_FLOAT_EQ(r.slope, c.slope) << c.in;
    EXPECT_EQ(r.knee_db, c.knee) << c.in;
  }
  EXPECT_EQ(dsp::classic::fet_ratio(std::nanf("")).ratio, 4.0f);
}

TEST(Fet, Ratio6BehavesAs8) {
  const std::vector<float> x = noise(24000, 9, 0.8);
  Rig six("fet", {{"ratio", 6.0}}), eight("fet", {{"ratio", 8.0}}), four("fet", {{"ratio", 4.0}});
  Rig five("fet", {{"ratio", 5.0}});
  EXPECT_EQ(six.run(x), eight.run(x));
  EXPECT_EQ(five.run(x), four.run(x));
  // A full-scale square driven 0 dB sits 10 dB over the threshold, past the 4 dB knee: 8.75 dB.
  EXPECT_NEAR(settled_reduction({{"ratio", 6.0}, {"input_db", 0.0}}, 1.0), 8.75, 0.01);
  EXPECT_NEAR(settled_reduction({{"ratio", 8.0}, {"input_db", 0.0}}, 1.0), 8.75, 0.01);
}

TEST(Fet, AllModeTakesAwayMoreThanItsInputGains) {
  // Driven peaks at -3, -2 and -1 dBFS, all above -4 dB: each further dB in lowers the level
  // after the gain stage by 0.12 dB.
  const dsp::ParamMap p = {{"all", 1.0}, {"input_db", 0.0}, {"ratio", 20.0}};
  float prev_after = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const double level_db = -3.0 + i;
    const float e = settled_reduction(p, std::pow(10.0, level_db / 20.0));
    const float after = float(level_db) - e;
    if (i > 0) {
      EXPECT_NEAR(after - prev_after, -0.12f, 0.005f) << level_db;
    }
    prev_after = after;
  }
  EXPECT_NEAR(settled_reduction(p, std::pow(10.0, -2.0 / 20.0)), 10.1f, 0.01f);
}

TEST(Fet, NothingIsReducedBelowTheKnee) {
  Rig rig("fet", {{"input_db", 0.0}});
  rig.run(sine(1000.0, 48000.0, 9600, std::pow(10.0, -14.0 / 20.0)));
  EXPECT_EQ(rig.meter(0), 0.0f);
  EXPECT_NEAR(rig.meter(1), 0.0f, 1e-6f);  // the colour stage runs at its resting drive 0.12
}

TEST(Fet, Mix0IsTheUndrivenInput) {
  const std::vector<float> x = noise(9600, 2, 0.9);
  Rig rig("fet", {{"mix", 0.0}, {"input_db", 30.0}, {"output_db", -20.0}});
  EXPECT_EQ(rig.run(x), x);
}

TEST(Fet, OutOfRangeTimesAreHeldToTheirLimits) {
  const std::vector<float> x = noise(9600, 4, 0.9);
  Rig fast("fet", {{"attack_us", 5.0}, {"release_ms", 5000.0}});
  Rig limits("fet", {{"attack_us", 20.0}, {"release_ms", 1100.0}});
  EXPECT_EQ(fast.run(x), limits.run(x));
}

TEST(Fet, SwitchingAllGlidesOverAbout20ms) {
  Rig rig("fet");
  std::vector<float> x = noise(480, 1, 0.5), r = x;
  rig.run(x, r);
  dsp::ParamMap p = rig.params;
  p["all"] = 1.0;
  rig.dev->set_params(p);
  rig.run(x, r);  // 10 ms
  const float mid = rig.meter(2);
  EXPECT_GT(mid, 0.2f);
  EXPECT_LT(mid, 0.6f);
  std::vector<float> longer = noise(48000, 1, 0.5), lr = longer;
  rig.run(longer, lr);
  EXPECT_EQ(rig.meter(2), 1.0f);
}

TEST(Fet, AnEmptyBlockReportsNoColour) {
  Rig rig("fet", {{"input_db", 30.0}});
  std::vector<float> x = sine(100.0, 48000.0, 4800, 0.9), r = x;
  rig.run(x, r);
  EXPECT_GT(rig.meter(1), 0.0f);
  rig.dev->process(x.data(), r.data(), 0, rig.ctx);
  EXPECT_EQ(rig.meter(1), 0.0f);
}

}  // namespace
