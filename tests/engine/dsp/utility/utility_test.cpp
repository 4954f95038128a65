/*
 * Renders short known signals through a freshly built device and compares the samples, except for
 * the delay-length check, which only reads a count. Settings go in before the first block, apart
 * from the glide test, which changes gain between two runs of one device. Delay, polarity and mono
 * results must match exactly, while gain gets a tolerance or a bound.
 */
#include "engine/dsp/utility/utility.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

auto made(const dsp::ParamMap& m, float rate = 48000.0f) { return ts::prepared<dsp::utility::Utility>(m, rate); }

TEST(Utility, OneMillisecondDelaysAClickBy48Samples) {
  auto u = made(params({{"delay_ms", 1}}));
  const auto out = run(*u, both(ts::impulse(256, 0, 1.0f)), 32);
  for (size_t i = 0; i < 48; ++i) ASSERT_EQ(out.l[i], 0.0f) << i;
  EXPECT_EQ(out.l[48], 1.0f);
  EXPECT_EQ(out.r[48], 1.0f);
  EXPECT_EQ(ts::peak(out.l, 49), 0.0);
  EXPECT_EQ(u->latency(), 0u);  // the delay is the effect, not latency
}

TEST(Utility, DelayInSamplesFollowsTheRateUpToTheBuffer) {
  struct Case { float rate; uint32_t samples; };
  // 20 ms at 384 kHz would be 7680 samples, so the count is held at 4095.
  for (const Case c : {Case{48000, 960}, Case{192000, 3840}, Case{384000, 4095}}) {
    auto u = made(params({{"delay_ms", 20}}), c.rate);
    EXPECT_EQ(u->delay_samples(), c.samples) << c.rate;
  }
}

// Polarity 1 flips both sides, 2 the left and 3 the right; 4 and 7 act like 0. A half counts as on
// for polarity but not for mono. Flipping comes before the mono average: polarity 2 gives (-0.5 +
// 0.25) / 2 = -0.125.
TEST(Utility, PolarityAndMonoTable) {
  struct Case { double polarity, mono; float l, r; };
  // Input: left 0.5, right 0.25.
  const Case cases[] = {
      {0, 0, 0.5f, 0.25f},     {1, 0, -0.5f, -0.25f},   {2, 0, -0.5f, 0.25f},     {3, 0, 0.5f, -0.25f},
      {4, 0, 0.5f, 0.25f},     {7, 0, 0.5f, 0.25f},     {0.5, 0, -0.5f, -0.25f},  {0, 0.5, 0.5f, 0.25f},
      {0, 1, 0.375f, 0.375f},  {1, 1, -0.375f, -0.375f}, {2, 1, -0.125f, -0.125f}, {3, 1, 0.125f, 0.125f},
  };
  for (const Case& c : cases) {
    auto u = made(params({{"polarity", c.polarity}, {"mono", c.mono}}));
    testing_support::Stereo in{std::vector<float>(8, 0.5f), std::vector<float>(8, 0.25f)};
    const auto out = run(*u, in, 8);
    EXPECT_EQ(out.l[3], c.l) << c.polarity << " " << c.mono;
    EXPECT_EQ(out.r[3], c.r) << c.polarity << " " << c.mono;
  }
}

TEST(Utility, DefaultsLeaveTheSignalUnchanged) {
  auto u = made(dsp::defaults_of(dsp::utility::kUtilityParams));
  const testing_support::Stereo in{ts::noise(4096, 1), ts::noise(4096, 2)};
  const auto out = run(*u, in, 100);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

TEST(Utility, GainBeyondTheRowIsLimitedToTwentyFourDecibels) {
  for (const double db : {30.0, -40.0}) {
    auto u = made(params({{"gain_db", db}}));
    const auto out = run(*u, both(std::vector<float>(16, 0.01f)), 16);
    EXPECT_NEAR(ts::to_db(out.l[5] / 0.01), db > 0 ? 24.0 : -24.0, 1e-4) << db;
  }
}

TEST(Utility, GainChangesGlideInsteadOfStepping) {
  auto u = made({});
  run(*u, both(std::vector<float>(480, 0.1f)), 480);
  u->set_params(params({{"gain_db", 12}}));
  const auto out = run(*u, both(std::vector<float>(9600, 0.1f)), 480);
  // The first sample must still be near the old gain, as a step would put it at about 0.398.
  EXPECT_LT(out.l[0], 0.11f);
  EXPECT_NEAR(out.l.back(), 0.1f * std::pow(10.0f, 12.0f / 20.0f), 1e-4);
}

TEST(Utility, ResetClearsTheDelayLine) {
  auto u = made(params({{"delay_ms", 10}}));
  // 10 ms is 480 samples, so all this noise is still waiting in the delay line when reset is
  // called.
  run(*u, both(ts::noise(480, 3)), 480);
  u->reset();
  const auto out = run(*u, both(std::vector<float>(480, 0.0f)), 480);
  EXPECT_EQ(ts::peak(out.l), 0.0);
}

}  // namespace
