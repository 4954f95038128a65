#include "engine/assets/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/support/signals.h"

namespace {

namespace ts = testing_support;

// Least-squares fit of a sine at `freq` over x[a, b): answers the amplitude and the RMS of what the
// fit leaves (everything that is not that sine: aliases, images, noise).
struct Fit {
  double amplitude;
  double residual_rms;
};
Fit fit_sine(const std::vector<float>& x, double freq, double rate, size_t a, size_t b) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (size_t i = a; i < b; ++i) {
    double w = 2 * std::numbers::pi * freq * double(i) / rate;
    double s = std::sin(w), c = std::cos(w);
    ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
  }
  double det = ss * cc - sc * sc;
  double A = (xs * cc - xc * sc) / det, B = (xc * ss - xs * sc) / det;
  double res = 0;
  for (size_t i = a; i < b; ++i) {
    double w = 2 * std::numbers::pi * freq * double(i) / rate;
    double e = x[i] - (A * std::sin(w) + B * std::cos(w));
    res += e * e;
  }
  return {std::hypot(A, B), std::sqrt(res / double(b - a))};
}

TEST(Resample, A1kHzSineMovesFrom44100To48000UnchangedInPitchAndLevel) {
  const double amp = 0.5;
  std::vector<std::vector<float>> in = {ts::sine(1000.0, 44100, 44100, amp), ts::sine(1000.0, 44100, 44100, amp)};
  auto out = assets::resample(in, 44100, 48000);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), 48000u);  // one second stays one second
  const size_t a = 4800, b = 43200;  // away from the edges the filter has to guess
  Fit f = fit_sine(out[0], 1000.0, 48000, a, b);
  EXPECT_NEAR(20 * std::log10(f.amplitude / amp), 0.0, 0.01);
  EXPECT_LT(20 * std::log10(f.residual_rms / (amp / std::sqrt(2.0))), -90.0);
  // Any pitch error would leave most of the sine in the residual, so the -90 dB above also says
  // the sine is still at 1 kHz.
  EXPECT_EQ(out[0], out[1]);
}

TEST(Resample, AClickComesOutAtTheSameTime) {
  // A click in the middle comes out at the same time, not delayed by the filter.
  std::vector<float> x(44100, 0.0f);
  x[22050] = 1.0f;
  auto out = assets::resample({x}, 44100, 48000);
  size_t at = 0;
  for (size_t i = 1; i < out[0].size(); ++i)
    if (std::abs(out[0][i]) > std::abs(out[0][at])) at = i;
  EXPECT_NEAR(double(at), 24000.0, 1.0);
}

TEST(Resample, EqualRatesGiveTheInputBack) {
  std::vector<std::vector<float>> in = {ts::noise(1000, 7), ts::noise(1000, 8)};
  EXPECT_EQ(assets::resample(in, 48000, 48000), in);
  EXPECT_EQ(assets::resample(in, 48000, 48000.4), in);
  assets::Decoded d{in, 44100};
  EXPECT_EQ(assets::resample(d, 44100), in);
}

TEST(Resample, LengthsFollowTheRatioForEveryCommonRate) {
  const double rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
  std::vector<float> x = ts::sine(200.0, 8000, 4000, 0.5);
  for (double from : rates)
    for (double to : {44100.0, 48000.0}) {
      auto out = assets::resample({x}, from, to);
      EXPECT_EQ(out[0].size(), size_t(std::llround(4000 * to / from))) << from << " -> " << to;
      EXPECT_TRUE(ts::all_clean(out[0]));
    }
}

// Setting up the converter never fails: ratios beyond what one libsamplerate pass takes run in
// stages, so the samples are always converted, never handed back at the wrong speed.
TEST(Resample, ExtremeRatiosAreStillConverted) {
  std::vector<float> x = ts::sine(10.0, 100, 200, 0.5);  // 2 s of a 10 Hz sine at 100 Hz
  auto up = assets::resample({x}, 100, 48000);
  ASSERT_EQ(up[0].size(), 96000u);
  Fit f = fit_sine(up[0], 10.0, 48000, 9600, 86400);
  EXPECT_NEAR(f.amplitude, 0.5, 0.01);

  auto long_sine = ts::sine(50.0, 192000, 192000, 0.5);
  auto down = assets::resample({long_sine}, 192000, 300);
  ASSERT_EQ(down[0].size(), 300u);
  EXPECT_NEAR(fit_sine(down[0], 50.0, 300, 30, 270).amplitude, 0.5, 0.02);
}

TEST(Resample, NonsenseRatesGiveTheInputBack) {
  std::vector<std::vector<float>> in = {ts::noise(100, 3)};
  EXPECT_EQ(assets::resample(in, 0, 48000), in);
  EXPECT_EQ(assets::resample(in, 44100, -1), in);
  EXPECT_EQ(assets::resample(in, std::nan(""), 48000), in);
  EXPECT_TRUE(assets::resample({{}}, 44100, 48000)[0].empty());
}

}  // namespace

namespace {

TEST(Resample, ChannelsOfDifferentLengthsEachKeepTheirRatio) {
  auto out = assets::resample({testing_support::noise(441, 1), testing_support::noise(882, 2)}, 44100, 48000);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].size(), 480u);
  EXPECT_EQ(out[1].size(), 960u);
}

}  // namespace
