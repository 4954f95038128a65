#pragma once
// The frequency of the strongest partial of a signal between two bounds: the Hann-windowed
// spectrum evaluated on a 0.25 Hz grid, then refined to a thousandth of a hertz. Good to well
// under 0.01 Hz for a steady tone of a second or more. Header only.
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace testing_support {

inline double magnitude_at(const std::vector<float>& x, size_t from, size_t to, double hz, double rate) {
  const size_t n = to - from;
  const double w = 2.0 * std::numbers::pi * hz / rate;
  std::complex<double> acc = 0.0, rot = 1.0;
  const std::complex<double> step = std::polar(1.0, -w);
  for (size_t i = 0; i < n; ++i) {
    const double win = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n));
    acc += double(x[from + i]) * win * rot;
    rot *= step;
    if ((i & 1023) == 0) rot /= std::abs(rot);
  }
  return std::abs(acc);
}

inline double peak_hz(const std::vector<float>& x, size_t from, size_t to, double lo, double hi, double rate) {
  double best = lo, best_m = -1.0;
  for (double f = lo; f <= hi; f += 0.25) {
    const double m = magnitude_at(x, from, to, f, rate);
    if (m > best_m) best_m = m, best = f;
  }
  double a = best - 0.25, b = best + 0.25;
  while (b - a > 0.001) {
    const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
    if (magnitude_at(x, from, to, m1, rate) < magnitude_at(x, from, to, m2, rate))
      a = m1;
    else
      b = m2;
  }
  return 0.5 * (a + b);
}

}  // namespace testing_support
