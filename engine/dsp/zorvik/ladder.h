#pragma once
// The Zorvik ladder: four zero-delay one-pole low-passes in series with resonance fed back from
// the fourth, the input soft-clipped, and a passband compensation that adds input gain as the
// resonance rises. The states and the coefficient are double precision: at four times the host
// rate low cutoffs give coefficients near 0, where single precision would drift.
#include <cmath>
#include <numbers>

#include "engine/dsp/zorvik/sat.h"

namespace dsp::zorvik::ladder {

using zorvik::sat;

// The analytic magnitude of the ladder at one frequency (saturation ignored).
struct Response {
  double magnitude = 0.0;  // the tap's response with resonance and compensation
  double passband = 1.0;   // the input gain 1 + k comp
  double bare = 0.0;       // the tap's stages alone, without feedback
};

struct Ladder {
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
  // The stages' weighted state sum c1 s1 + c2 s2 + c3 s3 + M s4 under the terms last used.
  double sum = 0.0;
  float last = 0.0f;  // the fourth stage's last output, for the voice's feedback path

  // The one-pole coefficient of a cutoff at `rate` (prewarped; cutoff held to 0.000001..0.49 of
  // the rate).
  static double coef(double cutoff, double rate) {
    // Comparisons give fmin's and fmax's values (a NaN ratio too) without their library calls.
    double f = cutoff / rate;
    f = f > 0.000001 ? f : 0.000001;
    f = f < 0.49 ? f : 0.49;
    return std::tan(std::numbers::pi * f);
  }

  // The terms of `step` that depend on g, k and c alone, computed once while they hold.
  struct Terms {
    double G = 0.0, M = 1.0;
    double c1 = 0.0, c2 = 0.0, c3 = 0.0;  // the weights of s1, s2 and s3 in the stages' sum
    double in = 1.0;                     // 1 + k c
    double k = 0.0;
    double den = 1.0;                    // 1 + k G^4
    double in_d = 1.0, k_d = 0.0;        // in / den and k / den
    double A = 0.0;                      // the weight of the input sample in the next sum
    double G4 = 0.0;                     // G^4, the weight of the input sample in the fourth stage
  };
  static Terms terms(double g, double k, double c) {
    const double G = g / (1.0 + g), M = 1.0 / (1.0 + g);
    const double G4 = G * G * G * G;
    const double den = 1.0 + k * G4;
    const double c1 = G * G * G * M, c2 = G * G * M, c3 = G * M;
    const double in = 1.0 + k * c;
    return {G, M, c1, c2, c3, in, k, den, in / den, k / den, 2.0 * (c1 * G + c2 * G * G + c3 * G * G * G + M * G4), G4};
  }

  // The stages' sum of the present states under `t`: what `step` needs after the terms changed.
  void resum(const Terms& t) { sum = t.c1 * s1 + t.c2 * s2 + t.c3 * s3 + t.M * s4; }

  // One sample: input x, coefficient g (from `coef`), feedback k = 4.5 x resonance, passband
  // compensation c 0..1; `tap` 0..3 picks the output after 1..4 stages (6..24 dB per octave).
  float step(float x, double g, double k, double c, int tap) {
    const Terms t = terms(g, k, c);
    resum(t);
    return step(x, t, tap);
  }

  // One sample with the terms of `terms`, which `sum` must be of (`resum` after they change).
  // The next sum follows from the input sample and the present states: with y_n = G^n u + Q_n
  // (Q_n of the present states alone) and s_n' = 2 y_n - s_n, it is A u + 2 (c . Q) - sum. So
  // the loop from one input sample to the next is one multiply-add, not the four stages.
  float step(float x, const Terms& t, int tap) {
    const double u = double(sat(float(t.in_d * double(x) - t.k_d * sum)));
    const double G = t.G, M = t.M;
    const double q1 = M * s1, q2 = G * q1 + M * s2, q3 = G * q2 + M * s3;
    const double base = 2.0 * (t.c1 * q1 + t.c2 * q2 + t.c3 * q3 + M * sum) - sum;
    // The fourth stage's output is G^4 u plus the stages' sum: the feedback path takes it from
    // there, one multiply-add after u rather than the four stages.
    last = float(t.G4 * u + sum);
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
    sum = t.A * u + base;
    const double y = tap <= 0 ? y1 : tap == 1 ? y2 : tap == 2 ? y3 : y4;
    return float(y);
  }

  void clear() { *this = Ladder{}; }

  // The magnitude at `freq` for a cutoff at `rate`, feedback k and compensation comp; the tap is
  // held to 0..3. Depends on nothing but its arguments, so the panel draws it directly.
  static Response response(int tap, double freq, double cutoff, double rate, double k, double comp);
};

}  // namespace dsp::zorvik::ladder
