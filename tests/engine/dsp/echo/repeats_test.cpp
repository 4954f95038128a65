/*
 * Checks the list of echo repeats worked out from a parameter map, a tempo and a horizon in
 * seconds, and the tone frequency that belongs to a style number. The tests build small maps with
 * params(), pass their address to repeats(), and compare time, level, channel flags and index of
 * what comes back. Where results are indexed, the count is asserted first so that the index stays
 * in range. A null map stands for the default settings.
 */
#include "engine/dsp/echo/repeats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/device_rig.h"

namespace {

using dsp::ParamMap;
using dsp::echo::colour_hz;
using dsp::echo::repeats;
using testing_support::params;

// The figures follow from a delay of 0.35 s and a factor of 0.35 per repeat: 20 * log10(0.35) is
// -9.1186 dB. A sixth repeat would fall at 2.1 s, past the 2 s horizon.
TEST(EchoRepeats, NoMapIsDigitalAt035sFalling9Point12DbARepeat) {
  const auto r = repeats(nullptr, 120.0, 2.0);
  ASSERT_EQ(r.size(), 5u);  // 0.35 .. 1.75 s
  for (size_t n = 0; n < r.size(); ++n) {
    EXPECT_NEAR(r[n].time, 0.35 * double(n + 1), 1e-12) << n;
    EXPECT_NEAR(r[n].level, -9.118639f * float(n), 1e-4f) << n;
    EXPECT_EQ(r[n].index, n);
    EXPECT_TRUE(r[n].left && r[n].right) << n;
  }
}

TEST(EchoRepeats, TheTableOfFigures) {
  struct Want {
    double time;
    float level;
    bool left, right;
  };
  // With feel 33 the first and third repeats come late by 33 percent of the delay, 0.3 * 1.33 =
  // 0.399 and 0.9 + 0.099 = 0.999, while 0.6 and 1.2 stay put. In the style 3 row two heads share
  // the power, hence -3.0103 dB; feel and ping_pong change nothing there, and the repeat at
  // exactly 2.0 s still counts.
  const struct Case {
    const char* what;
    ParamMap map;
    double tempo, horizon;
    std::vector<Want> want;
  } cases[] = {
      {"feedback 0", params({{"feedback", 0.0}}), 120.0, 10.0, {{0.35, 0.0f, true, true}}},
      {"feel 33",
       params({{"feel", 33.0}, {"time_ms", 300.0}, {"feedback", 0.5}}),
       120.0,
       1.3,
       {{0.399, 0.0f, true, true}, {0.6, -6.0206f, true, true}, {0.999, -12.0412f, true, true},
        {1.2, -18.0618f, true, true}}},
      {"ping-pong",
       params({{"ping_pong", 1.0}, {"feedback", 0.5}}),
       120.0,
       1.1,
       {{0.35, 0.0f, true, false}, {0.7, -6.0206f, false, true}, {1.05, -12.0412f, true, false}}},
      {"style 4 ping-pongs without the switch",
       params({{"style", 4.0}, {"feedback", 0.5}}),
       120.0,
       0.71,
       {{0.35, 0.0f, true, false}, {0.7, -6.0206f, false, true}}},
      {"space echo heads 3",
       params({{"style", 3.0}, {"heads", 3.0}, {"time_ms", 500.0}, {"feedback", 0.5}, {"ping_pong", 1.0},
               {"feel", 40.0}}),
       120.0,
       2.0,
       {{0.5, -3.0103f, true, true}, {1.0, -3.0103f, true, true}, {1.5, -9.0309f, true, true},
        {2.0, -9.0309f, true, true}}},
      {"horizon before the first repeat", params({{"time_ms", 500.0}}), 120.0, 0.4, {}},
      {"sync at 120 BPM", params({{"sync", 0.5}, {"feedback", 0.0}}), 120.0, 1.0, {{0.25, 0.0f, true, true}}},
      {"sync 1 at 0 BPM is a minute", params({{"sync", 1.0}, {"feedback", 0.0}}), 0.0, 100.0,
       {{60.0, 0.0f, true, true}}},
  };
  for (const Case& c : cases) {
    const auto r = repeats(&c.map, c.tempo, c.horizon);
    ASSERT_EQ(r.size(), c.want.size()) << c.what;
    for (size_t n = 0; n < r.size(); ++n) {
      EXPECT_NEAR(r[n].time, c.want[n].time, 1e-9) << c.what << " " << n;
      EXPECT_NEAR(r[n].level, c.want[n].level, 1e-3f) << c.what << " " << n;
      EXPECT_EQ(r[n].left, c.want[n].left) << c.what << " " << n;
      EXPECT_EQ(r[n].right, c.want[n].right) << c.what << " " << n;
    }
  }
}

TEST(EchoRepeats, ATempoBelowOneOrNotANumberCountsAsOneBpm) {
  for (double tempo : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
    const ParamMap m = params({{"sync", 0.5}, {"feedback", 0.0}});
    const auto r = repeats(&m, tempo, 100.0);
    ASSERT_EQ(r.size(), 1u) << tempo;
    EXPECT_DOUBLE_EQ(r[0].time, 30.0) << tempo;
  }
}

TEST(EchoRepeats, SpaceEchoHeadsRepeatPerCycle) {
  // Heads 1+2+3 at 0.1 s: cycles of 0.3 s, each a head cycle later and 6 dB down.
  const ParamMap m = params({{"style", 3.0}, {"heads", 6.0}, {"time_ms", 100.0}, {"feedback", 0.5}});
  const auto r = repeats(&m, 120.0, 0.75);
  ASSERT_EQ(r.size(), 7u);
  const double times[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  const uint32_t cycles[] = {0, 0, 0, 1, 1, 1, 2};
  for (size_t n = 0; n < r.size(); ++n) {
    EXPECT_NEAR(r[n].time, times[n], 1e-9) << n;
    EXPECT_EQ(r[n].index, cycles[n]) << n;
    // Three heads share the power, so the first cycle sits at 10 * log10(1/3) = -4.7712 dB. The
    // index counts cycles, not single repeats.
    EXPECT_NEAR(r[n].level, -4.7712f - 6.0206f * float(cycles[n]), 1e-3f) << n;
  }
}

// At 1 ms the 32 s horizon would hold 32000 repeats, so the cap decides the count.
TEST(EchoRepeats, AtMost256Repeats) {
  const ParamMap m = params({{"time_ms", 1.0}, {"feedback", 0.99}});
  EXPECT_EQ(repeats(&m, 120.0, 16 * 2.0).size(), 256u);
  const ParamMap s = params({{"time_ms", 1.0}, {"feedback", 0.99}, {"style", 3.0}});
  EXPECT_LE(repeats(&s, 120.0, 16 * 2.0).size(), 256u);
}

TEST(EchoColour, EachStylesColour) {
  EXPECT_EQ(colour_hz(1, 0.3f), 5200.0f);
  EXPECT_EQ(colour_hz(3, 0.3f), 4200.0f);
  EXPECT_FALSE(colour_hz(0, 0.3f).has_value());
  EXPECT_FALSE(colour_hz(4, 0.3f).has_value());
  EXPECT_NEAR(*colour_hz(2, 0.1f), 4427.19f, 0.05f);
  EXPECT_FLOAT_EQ(*colour_hz(2, 1.0f), 1500.0f);
  // NaN gives the same result as 0.
  EXPECT_FLOAT_EQ(*colour_hz(2, std::numeric_limits<float>::quiet_NaN()), 6500.0f);
  EXPECT_FLOAT_EQ(*colour_hz(2, 0.0f), 6500.0f);
}

}  // namespace
