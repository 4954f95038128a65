/*
 * Computes the filter's taps in double precision and rounds them to float only after dividing by
 * their sum.
 */
#include "engine/dsp/classic/clipper_fir.h"

#include <algorithm>
#include <cmath>

namespace dsp::classic {

double kaiser_i0(double z) {
  double sum = 1.0, term = 1.0;
  for (int j = 1; j <= 39; ++j) {
    const double q = z / (2.0 * j);
    term *= q * q;
    sum += term;
  }
  return sum;
}

std::array<double, kClipTaps> clipper_prototype_raw() {
  constexpr double kBeta = 7.9;
  const double den = kaiser_i0(kBeta);
  std::array<double, kClipTaps> h{};
  for (int i = 0; i < kClipTaps; ++i) {
    const double d = double(i - 64);
    // At the centre tap, i = 64, the quotient is 0/0, so its limit of 1/4 is written in.
    const double sinc = std::fabs(d) < 1e-9 ? 0.25 : std::sin(M_PI * d / 4.0) / (M_PI * d);
    const double x = 2.0 * i / 128.0 - 1.0;
    // x runs from -1 at tap 0 to 1 at tap 128, where the root is 0 and the window falls to 1 /
    // den.
    const double w = kaiser_i0(kBeta * std::sqrt(std::max(1.0 - x * x, 0.0))) / den;
    h[size_t(i)] = sinc * w;
  }
  return h;
}

std::array<float, kClipTaps> clipper_prototype() {
  const auto raw = clipper_prototype_raw();
  double sum = 0.0;
  for (double v : raw) sum += v;
  std::array<float, kClipTaps> h{};
  for (size_t i = 0; i < raw.size(); ++i) h[i] = float(raw[i] / sum);
  return h;
}

}  // namespace dsp::classic
