// The three-band squash: its gain curve, the flat recombination of its bands, and what it does
// to a quiet and a loud sine.
#include "engine/dsp/ondril/fx/ott.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/dsp/ondril/fx/unit_rig.h"

namespace {

namespace fx = dsp::ondril::fx;
namespace ts = testing_support;
using namespace unit_rig;

TEST(Ott, GainCurve) {
  const struct {
    float level, db;
  } cases[] = {{-10, -4.5f}, {-50, 9.6f}, {-70, 9.0f}, {-60, 15.6f}, {-16, 0}, {-34, 0}, {-90, 0}, {0, -12}};
  for (const auto& c : cases) {
    EXPECT_NEAR(fx::Ott::gain_db(c.level, 1.0f), c.db, 1e-4) << c.level;
    EXPECT_EQ(fx::Ott::gain_db(c.level, 0.0f), 0.0f) << c.level;
  }
}

// Runs the squash on x (both channels) with (amount, makeup, mix).
Stereo squash(const Stereo& x, float amount, float makeup, float mix) {
  fx::Ott ott;
  ott.set(kRate);
  ott.reset();
  Stereo y = x;
  for (size_t i = 0; i < y.l.size(); i += 64) {
    const size_t n = std::min<size_t>(64, y.l.size() - i);
    ott.process(std::span<float>(y.l).subspan(i, n), std::span<float>(y.r).subspan(i, n), amount, 10, 120, makeup, mix);
  }
  return y;
}

TEST(Ott, MixZeroReturnsTheInput) {
  const Stereo x{ts::noise(4800, 1), ts::noise(4800, 2)};
  const Stereo y = squash(x, 1, 2, 0);
  EXPECT_EQ(y.l, x.l);
  EXPECT_EQ(y.r, x.r);
}

TEST(Ott, BandsSumFlatButNotToTheInput) {
  // The impulse response of the three-band sum, its magnitude by FFT at every hertz.
  const Stereo y = squash(both(ts::impulse(48000)), 0, 1, 1);
  std::vector<std::complex<double>> in(48000), out(48000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = y.l[i];
  dsp::fft::Plan<double>::forward(48000).transform(in.data(), out.data());
  double worst = 0, worst_near_120 = 0;
  for (size_t hz = 20; hz <= 20000; ++hz) {
    const double db = std::fabs(ts::to_db(std::abs(out[hz])));
    worst = std::max(worst, db);
    if (hz >= 60 && hz <= 240) worst_near_120 = std::max(worst_near_120, db);
  }
  EXPECT_LT(worst, 0.05);
  EXPECT_LT(worst_near_120, 0.03);
  // An all-pass sum: the phase turns, so the output is not the input.
  EXPECT_GT(std::fabs(std::arg(out[1000])), 0.1);
}

TEST(Ott, LiftsQuietDetailAndPushesLoudPartsDown) {
  const struct {
    double peak_db, out_rms_db;
  } cases[] = {{-50, -42.5}, {-10, -15.8}};
  for (const auto& c : cases) {
    fx::OttUnit unit;
    unit.prepare(64, kRate);
    unit.reset();
    const float p[] = {1, 10, 120, 0, 1};
    const auto x = ts::sine(1000, kRate, 96000, std::pow(10.0, c.peak_db / 20));
    const Stereo y = run(unit, p, both(x));
    EXPECT_NEAR(ts::to_db(ts::rms(y.l, 48000)), c.out_rms_db, 1.0) << c.peak_db;
    std::array<float, 8> m{};
    unit.meters(m);
    for (int b = 0; b < 3; ++b) EXPECT_FLOAT_EQ(m[size_t(3 + b)], fx::Ott::gain_db(m[size_t(b)], 1.0f)) << b;
    EXPECT_GT(m[1], m[0]);  // the sine sits in the mid band
  }
}

}  // namespace
