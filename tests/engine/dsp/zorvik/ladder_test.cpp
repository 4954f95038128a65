// The Zorvik ladder: its analytic response, the time-domain filter against it, and the clipper.
#include "engine/dsp/zorvik/ladder.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The earlier evaluation of one ladder sample: the stages' sum from the states, the input scale
// by a division, the states through the four stages in turn.
struct EarlierLadder {
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
  float last = 0.0f;
  float step(float x, double g, double k, double c, int tap) {
    const double G = g / (1.0 + g), M = 1.0 / (1.0 + g);
    const double S = G * G * G * M * s1 + G * G * M * s2 + G * M * s3 + M * s4;
    const double u = double(dsp::zorvik::sat(float(((1.0 + k * c) * double(x) - k * S) / (1.0 + k * G * G * G * G))));
    double v = G * (u - s1);
    const double y1 = s1 + v;
    s1 = y1 + v;
    v = G * (y1 - s2);
    const double y2 = s2 + v;
    s2 = y2 + v;
    v = G * (y2 - s3);
    const double y3 = s3 + v;
    s3 = y3 + v;
    v = G * (y3 - s4);
    const double y4 = s4 + v;
    s4 = y4 + v;
    last = float(y4);
    return float(tap <= 0 ? y1 : tap == 1 ? y2 : tap == 2 ? y3 : y4);
  }
};

// The ladder as the voice drives it (terms computed when they change, the fourth stage fed back
// through the clipper into the input) against the earlier evaluation: a saw through swept and
// held cutoffs, resonance up to self-oscillation, with and without compensation, every tap. The
// two stay within -120 dBFS of each other.
TEST(ZorvikLadder, MatchesTheEarlierEvaluation) {
  constexpr double kRate = 192000;
  struct Case {
    int tap;
    double k, comp;
    float feedback, drive;
  };
  const Case cases[] = {{3, 0.675, 0.0, 0.0f, 0.7f}, {3, 4.5, 0.0, 0.0f, 0.7f}, {3, 4.5, 1.0, 1.0f, 2.0f},
                        {0, 2.0, 0.5, 0.3f, 1.0f},   {1, 4.2, 0.0, 0.0f, 0.5f}, {2, 3.0, 1.0, 2.2f, 3.0f}};
  for (const Case& c : cases) {
    Ladder now;
    EarlierLadder before;
    Ladder::Terms t{};
    double coef_now = -1.0, k_now = -1.0;
    double worst = 0.0;
    float phase = 0.0f;
    for (size_t i = 0; i < size_t(kRate) * 2; ++i) {
      // Held cutoffs for a while, then a falling sweep every sample, then held again; resonance
      // dropped and raised again in the middle.
      const double oct = i < 40000 ? 2.0 : i < 120000 ? 2.0 + 4.0 * std::exp(-double(i - 40000) / 20000.0) : 0.5;
      const double g = Ladder::coef(261.6256 * std::exp2(oct), kRate);
      const double k = i >= 200000 && i < 260000 ? 0.5 * c.k : c.k;
      phase += 110.0f / float(kRate);
      if (phase >= 1.0f) phase -= 1.0f;
      const float in = 0.36f * (2.0f * phase - 1.0f);
      const float x_now = dsp::zorvik::sat(c.drive * (in + c.feedback * dsp::zorvik::sat(1.6f * now.last)));
      const float x_before = dsp::zorvik::sat(c.drive * (in + c.feedback * dsp::zorvik::sat(1.6f * before.last)));
      if (g != coef_now || k != k_now) {
        t = Ladder::terms(g, k, c.comp);
        now.resum(t);
        coef_now = g;
        k_now = k;
      }
      const float a = now.step(x_now, t, c.tap);
      const float b = before.step(x_before, g, k, c.comp, c.tap);
      worst = std::max(worst, double(std::fabs(a - b)));
    }
    EXPECT_LT(worst, 1e-6) << c.tap << " " << c.k << " " << c.comp;
  }
}

}  // namespace
