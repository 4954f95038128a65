// The Zorvik ladder: its analytic response, the time-domain filter against it, and the clipper.
#include "engine/dsp/zorvik/ladder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/signals.h"

namespace {

using dsp::zorvik::ladder::Ladder;

double db(double x) { return 20.0 * std::log10(x); }

TEST(ZorvikLadder, SoftClipperCurve) {
  EXPECT_NEAR(dsp::zorvik::sat(0.5f), 0.465812, 1e-6);
  EXPECT_NEAR(dsp::zorvik::sat(1.0f), 0.777778, 1e-6);
  EXPECT_EQ(dsp::zorvik::sat(3.0f), 1.0f);
  EXPECT_EQ(dsp::zorvik::sat(4.0f), 1.0f);  // the raw curve overshoots between 3 and 4.97
  EXPECT_EQ(dsp::zorvik::sat(-5.0f), -1.0f);
  EXPECT_EQ(dsp::zorvik::sat(1e30f), 1.0f);
  EXPECT_EQ(dsp::zorvik::sat(-INFINITY), -1.0f);
  EXPECT_EQ(dsp::zorvik::sat(0.0f), 0.0f);
  EXPECT_EQ(dsp::zorvik::sat(-0.5f), -dsp::zorvik::sat(0.5f));
}

TEST(ZorvikLadder, AnalyticResponse) {
  struct Case {
    int tap;
    double freq, k, comp, want_db;
  };
  const Case cases[] = {
      {3, 1000, 0, 0, -12.04},     // four stages of -3 dB
      {3, 2000, 0, 0, -27.97},     // an octave above
      {0, 1000, 0, 0, -3.01},
      {1, 1000, 0, 0, -6.02},
      {3, 20, 4.5, 1, 0.00},       // the compensation keeps the low end
      {3, 20, 4.5, 0, -14.81},     // without it the low end thins
      {3, 1000, 3.6, 0, 7.96},
      {7, 1000, 0, 0, -12.04},     // the tap is held to 3
  };
  for (const Case& c : cases) {
    const auto r = Ladder::response(c.tap, c.freq, 1000, 192000, c.k, c.comp);
    EXPECT_NEAR(db(r.magnitude), c.want_db, 0.01) << c.tap << " " << c.freq << " " << c.k << " " << c.comp;
  }
  const auto r = Ladder::response(3, 1000, 1000, 192000, 0, 0);
  EXPECT_NEAR(r.magnitude, 0.25, 5e-5);
  const auto comp = Ladder::response(2, 500, 1000, 192000, 4.5, 1);
  EXPECT_DOUBLE_EQ(comp.passband, 5.5);
  EXPECT_NEAR(comp.bare, Ladder::response(2, 500, 1000, 192000, 0, 0).magnitude, 1e-12);
}

// The steady-state gain of the time-domain ladder for a small sine (the input clipper linear).
double measured_db(double k, int tap, double freq) {
  constexpr double kRate = 192000, kCutoff = 1000, kAmp = 0.0005;
  const size_t n = size_t(kRate) * 4;
  Ladder l;
  const double g = Ladder::coef(kCutoff, kRate);
  const auto x = testing_support::sine(freq, kRate, n, kAmp);
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) y[i] = l.step(x[i], g, k, 0.0, tap);
  return db(testing_support::rms(y, n / 2) / testing_support::rms(x, n / 2));
}

TEST(ZorvikLadder, TimeDomainMatchesTheCurve) {
  struct Case {
    double k;
    int tap;
    double freq;
  };
  // k = 3.9 is just below the onset of self-oscillation (k = 4 at the cutoff): +20 dB there.
  const Case cases[] = {{0, 3, 1000}, {0, 0, 1000}, {0, 3, 3000}, {2, 3, 1000}, {3.9, 3, 1000}, {3.9, 3, 500}};
  for (const Case& c : cases) {
    const double want = db(Ladder::response(c.tap, c.freq, 1000, 192000, c.k, 0).magnitude);
    EXPECT_NEAR(measured_db(c.k, c.tap, c.freq), want, 0.05) << c.k << " " << c.tap << " " << c.freq;
  }
}

TEST(ZorvikLadder, SelfOscillationBeginsAtFour) {
  // Past k = 4 the loop gain at the cutoff exceeds 1: a tiny click grows into a steady tone held
  // by the input clipper, where k = 3.9 rings out. (So the linear curve holds only below 4.)
  constexpr double kRate = 192000;
  const double g = Ladder::coef(1000, kRate);
  for (double k : {3.9, 4.05}) {
    Ladder l;
    std::vector<float> y(size_t(kRate) * 2);
    for (size_t i = 0; i < y.size(); ++i) y[i] = l.step(i == 0 ? 1e-4f : 0.0f, g, k, 0.0, 3);
    const double tail = testing_support::rms(y, y.size() - size_t(kRate / 10));
    if (k < 4) {
      EXPECT_LT(tail, 1e-9) << k;
    } else {
      EXPECT_GT(tail, 0.01) << k;
      EXPECT_LE(testing_support::peak(y), 1.0) << k;
      // The tone sits at the cutoff: count the rising zero crossings over the last second.
      int crossings = 0;
      for (size_t i = y.size() - size_t(kRate); i + 1 < y.size(); ++i) crossings += y[i] <= 0 && y[i + 1] > 0;
      EXPECT_NEAR(crossings, 1000, 10) << k;
    }
  }
}

}  // namespace
