/*
 * Makes test signals and measures them. The generators return mono float vectors and depend only
 * on their arguments, so a test can repeat a signal exactly. The measures take a range from `from`
 * up to but not including `to`, or a whole buffer, and reduce it to one number or a verdict.
 */
#include "tests/support/signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace testing_support {

std::vector<float> sine(double f, double rate, size_t n, double a, double phase) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = float(a * std::sin(2.0 * M_PI * f * double(i) / rate + phase));
  return x;
}

std::vector<float> square(double f, double rate, size_t n, double a) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = float(std::fmod(f * double(i) / rate, 1.0) < 0.5 ? a : -a);
  return x;
}

std::vector<float> impulse(size_t n, size_t at, float a) {
  std::vector<float> x(n, 0.0f);
  if (at < n) x[at] = a;
  return x;
}

std::vector<float> noise(size_t n, uint32_t seed, double a) {
  std::vector<float> x(n);
  // Zero would stay zero through the shifts and xors below, so seed 0 gives the same noise as seed
  // 1.
  uint32_t s = seed ? seed : 1u;
  for (size_t i = 0; i < n; ++i) {
    s ^= s << 13; s ^= s >> 17; s ^= s << 5;
    x[i] = float(a * (double(s) / 2147483648.0 - 1.0));
  }
  return x;
}

std::vector<float> click_train(size_t n, size_t period, float a, size_t first) {
  std::vector<float> x(n, 0.0f);
  // With n = 10, period 4 and first 1 the clicks fall at 1, 5 and 9. A period of 0 gives silence
  // instead of an endless loop.
  for (size_t i = first; i < n && period > 0; i += period) x[i] = a;
  return x;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  // `to` may lie past the end; an empty range gives 0 rather than a division by zero.
  to = std::min(to, x.size());
  if (to <= from) return 0.0;
  double s = 0.0;
  for (size_t i = from; i < to; ++i) s += double(x[i]) * x[i];
  return std::sqrt(s / double(to - from));
}

double peak(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  double p = 0.0;
  for (size_t i = from; i < to; ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

double crossing_hz(const std::vector<float>& x, double rate, size_t from, size_t to) {
  to = std::min(to, x.size());
  double first = -1, last = -1;
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      // Places the crossing between the samples by a straight line: -1 at index 4 and 3 at index 5
      // give 4.25.
      const double at = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++n;
    }
  }
  // n upward crossings span n - 1 periods, so fewer than two give no frequency and return 0.
  return n > 1 ? (n - 1) * rate / (last - first) : 0.0;
}

// The floor keeps silence finite, at -600 dB.
double to_db(double v) { return 20.0 * std::log10(std::max(v, 1e-30)); }

double max_diff(const std::vector<float>& a, const std::vector<float>& b) {
  // Signals of different lengths count as infinitely far apart, so any finite tolerance fails.
  if (a.size() != b.size()) return HUGE_VAL;
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(double(a[i]) - double(b[i])));
  return d;
}

bool all_clean(const float* x, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(x[i]) || (x[i] != 0.0f && std::fpclassify(x[i]) == FP_SUBNORMAL)) return false;
  return true;
}

// Hashes the exact bits, so 0.0 and -0.0 differ. Passing one result as `h` chains several vectors.
uint64_t bits_hash(const std::vector<float>& v, uint64_t h) {
  for (float f : v) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    for (int k = 0; k < 4; ++k) {
      h ^= (b >> (8 * k)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace testing_support
