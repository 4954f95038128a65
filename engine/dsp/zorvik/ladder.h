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
  // The stages' weighted state sum c1 s1 + c2 s2 + c3 s3 + M s4 is carried two samples ahead, as
  // A u + rest with u the last input sample: `rest` is the part of the present sum that the last
  // sample does not touch, `pend` that part of the next sum.
  double rest = 0.0, pend = 0.0, prev = 0.0;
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
    double kA = 0.0;                     // k_d A
    double p1 = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0;  // the next sum's weights of the present states
    double r1 = 0.0, r2 = 0.0, r3 = 0.0, r4 = 0.0;  // the sum after next's weights of them
    double rb = 0.0;                                // and of the present input sample
  };
  static Terms terms(double g, double k, double c) {
    const double G = g / (1.0 + g), M = 1.0 / (1.0 + g);
    const double G2 = G * G, G3 = G2 * G, G4 = G3 * G;
    const double den = 1.0 + k * G4;
    const double c1 = G3 * M, c2 = G2 * M, c3 = G * M;
    const double in = 1.0 + k * c;
    const double A = 2.0 * (c1 * G + c2 * G * G + c3 * G * G * G + M * G4);
    Terms t{G, M, c1, c2, c3, in, k, den, in / den, k / den, A, G4};
    t.kA = t.k_d * A;
    // One sample without input takes s to Phi s (Phi lower triangular: 2M - 1 on the diagonal,
    // 2 G^(i-j) M below it) and the input u to 2 G^i u; the stages' sum c . s then goes to
    // (c Phi) . s, and two samples on to (c Phi Phi) . s + (c Phi b) u.
    const double d = 2.0 * M - 1.0, e1 = 2.0 * G * M, e2 = 2.0 * G2 * M, e3 = 2.0 * G3 * M;
    t.p1 = 6.0 * G3 * M * M + d * c1;
    t.p2 = 4.0 * G2 * M * M + d * c2;
    t.p3 = 2.0 * G * M * M + d * c3;
    t.p4 = d * M;
    t.r1 = t.p1 * d + t.p2 * e1 + t.p3 * e2 + t.p4 * e3;
    t.r2 = t.p2 * d + t.p3 * e1 + t.p4 * e2;
    t.r3 = t.p3 * d + t.p4 * e1;
    t.r4 = t.p4 * d;
    t.rb = 2.0 * (t.p1 * G + t.p2 * G2 + t.p3 * G3 + t.p4 * G4);
    return t;
  }

  // The carried sums from the present states under `t`: what `step` needs after the terms changed.
  void resum(const Terms& t) {
    prev = 0.0;
    rest = t.c1 * s1 + t.c2 * s2 + t.c3 * s3 + t.M * s4;
    pend = t.p1 * s1 + t.p2 * s2 + t.p3 * s3 + t.p4 * s4;
  }

  // One sample: input x, coefficient g (from `coef`), feedback k = 4.5 x resonance, passband
  // compensation c 0..1; `tap` 0..3 picks the output after 1..4 stages (6..24 dB per octave).
  float step(float x, double g, double k, double c, int tap) {
    const Terms t = terms(g, k, c);
    resum(t);
    return step(x, t, tap);
  }

  // One sample with the terms of `terms`, which the carried sums must be of (`resum` after they
  // change). The clipper's input is in x - k S over 1 + k G^4, S the stages' sum; with S = A u' +
  // rest (u' the last input sample) it is a term known a sample ahead less kA u', so from one
  // input sample to the next there is one multiply-add and the clipper. The states go through
  // the four stages as before, off that path: the sum two samples on takes them before they
  // change.
  float step(float x, const Terms& t, int tap) {
    const double ahead = t.in_d * double(x) - t.k_d * rest;
    const double u = double(sat(float(ahead - t.kA * prev)));
    // The fourth stage's output is G^4 u plus the stages' sum: the feedback path takes it from
    // there rather than after the four stages.
    last = float(t.G4 * u + (t.A * prev + rest));
    const double next = t.r1 * s1 + t.r2 * s2 + t.r3 * s3 + t.r4 * s4 + t.rb * u;
    const double G = t.G;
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
    rest = pend;
    pend = next;
    prev = u;
    const double y = tap <= 0 ? y1 : tap == 1 ? y2 : tap == 2 ? y3 : y4;
    return float(y);
  }

  void clear() { *this = Ladder{}; }

  // The magnitude at `freq` for a cutoff at `rate`, feedback k and compensation comp; the tap is
  // held to 0..3. Depends on nothing but its arguments, so the panel draws it directly.
  static Response response(int tap, double freq, double cutoff, double rate, double k, double comp);
};

}  // namespace dsp::zorvik::ladder
