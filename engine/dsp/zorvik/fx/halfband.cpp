#include "engine/dsp/zorvik/fx/halfband.h"

#include <cmath>
#include <numbers>

namespace dsp::zorvik::fx {

namespace {

// The modified Bessel function of the first kind, order 0, from its power series
// sum ((x/2)^k / k!)^2; for the Kaiser window's arguments (at most 8.6) it converges in about
// 30 terms.
double bessel_i0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 100 && term > 1e-17 * sum; ++k) {
    term *= q / (double(k) * double(k));
    sum += term;
  }
  return sum;
}

}  // namespace

HalfBand::HalfBand() {
  constexpr double kBeta = 8.6;
  const double i0_beta = bessel_i0(kBeta);
  std::array<double, kTaps> d{};
  double sum = 0.0;
  for (size_t i = 0; i < kTaps; ++i) {
    const double m = double(2 * i + 1);
    const double a = m / 32.0;
    const double window = bessel_i0(kBeta * std::sqrt(std::fmax(1.0 - a * a, 0.0))) / i0_beta;
    const double arg = m * std::numbers::pi / 2.0;
    d[i] = 0.5 * std::sin(arg) / arg * window;
    sum += d[i];
  }
  // Unity gain at DC: the centre's 0.5 plus twice the odd taps.
  const double norm = 2.0 * sum + 0.5;
  for (size_t i = 0; i < kTaps; ++i) h[i] = float(d[i] / norm);
}

}  // namespace dsp::zorvik::fx
