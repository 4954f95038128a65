#include "engine/dsp/builtin/deesser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/device_rig.h"
#include "tests/support/signals.h"

namespace {

using testing_support::both;
using testing_support::params;
using testing_support::run;
namespace ts = testing_support;

auto made(const dsp::ParamMap& m, float rate = 48000.0f) { return ts::prepared<dsp::builtin::DeEsser>(m, rate); }

TEST(DeEsser, NoAmountGivesTheInputBack) {
  auto d = made(params({{"amount_db", 0}, {"threshold_db", -60}}));
  testing_support::Stereo in{ts::sine(8000, 48000, 24000, 0.9), ts::noise(24000, 7, 0.9)};
  const auto out = run(*d, in, 512);
  for (size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(out.l[i], in.l[i], 1e-6) << i;
    ASSERT_NEAR(out.r[i], in.r[i], 1e-6) << i;
  }
}

TEST(DeEsser, SibilantToneIsReducedByTheOverThresholdLaw) {
  // An 8 kHz tone at -10 dBFS: the high band holds it less the crossover's loss at 8 kHz.
  dsp::Biquad hp;
  hp.set(dsp::FilterKind::HighPass, 48000, 6000, 0.707f, 0);
  const double band_db = ts::to_db(std::pow(hp.magnitude(8000, 48000), 2.0));
  const double amp = std::pow(10.0, -10.0 / 20.0);
  for (const double amount : {24.0, 8.0}) {
    auto d = made(params({{"threshold_db", -30}, {"amount_db", amount}}));
    run(*d, both(ts::sine(8000, 48000, 24000, amp)), 512);
    const double detector = d->tap()->load(1);
    EXPECT_NEAR(detector, -10.0 + band_db, 1.5);  // a peak follower sits a little below the peak
    EXPECT_NEAR(d->tap()->load(0), std::min(std::max(detector + 30.0, 0.0), amount), 0.2) << amount;
  }
}

TEST(DeEsser, LowToneAtFullScaleIsLeftAlone) {
  auto d = made({});
  const auto in = both(ts::sine(200, 48000, 24000, 1.0));
  const auto out = run(*d, in, 512);
  EXPECT_NEAR(d->tap()->load(0), 0.0, 0.01);
  EXPECT_NEAR(ts::to_db(ts::peak(out.l, 12000)), 0.0, 0.01);
}

TEST(DeEsser, SplitAboveTheRateLimitIsDesignedAtFortyNinePercent) {
  // At 22050 Hz both 12000 and 11000 Hz lie above 0.49 x rate = 10804.5 Hz.
  const testing_support::Stereo in{ts::noise(8192, 5), ts::noise(8192, 6)};
  auto a = made(params({{"freq", 12000}, {"threshold_db", -50}}), 22050);
  auto b = made(params({{"freq", 11000}, {"threshold_db", -50}}), 22050);
  const auto oa = run(*a, in, 256);
  EXPECT_TRUE(ts::all_clean(oa.l));
  EXPECT_EQ(oa.l, run(*b, in, 256).l);
  EXPECT_GT(a->reduction_db(), 1.0f);
}

TEST(DeEsser, SampleRingsGetEveryInputAndOutputSample) {
  auto d = made({});
  const auto in = testing_support::Stereo{ts::sine(300, 48000, 1000, 0.5), ts::sine(500, 48000, 1000, 0.5)};
  const auto out = run(*d, in, 100);
  const auto tap = d->tap();
  ASSERT_EQ(tap->rings.size(), 4u);
  EXPECT_EQ(tap->ring(2)->written(), 1000u);
  EXPECT_EQ(tap->ring(3)->written(), 1000u);
  EXPECT_FLOAT_EQ(tap->ring(2)->at(999), (in.l[999] + in.r[999]) * 0.5f);
  EXPECT_FLOAT_EQ(tap->ring(3)->at(999), (out.l[999] + out.r[999]) * 0.5f);
}

TEST(DeEsser, SmoothingIsPerSampleSoTwiceAsFastAtDoubleRate) {
  // Reduction after a fixed number of samples is the same at 48 and 96 kHz, once the detector
  // has settled (the 0.5 ms attack is short next to the 0.995 glide).
  auto at_rate = [](float rate, size_t samples) {
    auto d = made(params({{"threshold_db", -40}, {"amount_db", 24}}), rate);
    run(*d, both(ts::sine(rate / 6, rate, samples, 0.5)), 64);
    return d->reduction_db();
  };
  EXPECT_NEAR(at_rate(48000, 600), at_rate(96000, 600), 0.5);
  EXPECT_GT(at_rate(48000, 600), 15.0f);
}

}  // namespace

namespace {

TEST(DeEsserDetector, TheReductionFallsWithTheDetectorsFortyMillisecondRelease) {
  // 11025 Hz sits nearly two octaves into the high band. 200 ms of it peaking 20 dB over the threshold,
  // then far below it: the detector falls 8.7 dB per 40 ms, and the reduction with it until it
  // reaches the threshold.
  auto d = made(params({{"freq", 3000}, {"threshold_db", -30}, {"amount_db", 24}}));
  const size_t loud = 9600;
  std::vector<float> x = ts::sine(11025, 48000, 48000, 1.0);
  for (size_t i = 0; i < x.size(); ++i) x[i] *= i < loud ? 0.31623f : 0.001f;
  const auto out = run(*d, both(x), 512);
  const auto reduction_at = [&](double ms) {  // in dB, over one millisecond around `ms`
    const size_t at = size_t(double(loud) + ms * 48.0);
    return -ts::to_db(ts::rms(out.l, at - 24, at + 24) / ts::rms(x, at - 24, at + 24));
  };
  EXPECT_NEAR(reduction_at(-20), 20.0, 0.5);  // limited to the threshold while loud
  EXPECT_NEAR(reduction_at(20), 20.0 - 8.69 * 0.5, 1.0);
  EXPECT_NEAR(reduction_at(40), 20.0 - 8.69, 1.0);
  EXPECT_NEAR(reduction_at(80), 20.0 - 2 * 8.69, 1.0);
  EXPECT_LT(reduction_at(150), 0.05);
}

}  // namespace
