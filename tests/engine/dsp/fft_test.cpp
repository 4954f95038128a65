/*
 * Checks the planned FFT against a direct DFT sum, in both directions and for float and double, at
 * lengths that are powers of two and lengths that are not. A plan is built for one length and
 * direction, then transforms a buffer in place with a scratch buffer of the same length supplied
 * by the caller. Neither direction scales its result, so a round trip returns the input times the
 * length. The remaining tests cover allocation during a transform, length 1 and copied plans.
 */
#include "engine/dsp/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

template <typename T>
std::vector<std::complex<T>> test_input(size_t n) {
  std::vector<std::complex<T>> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = {T(std::sin(0.37 * double(i) + 0.2) + 0.25 * std::cos(1.9 * double(i))),
            T(0.5 * std::cos(0.11 * double(i) * double(i)))};
  return x;
}

// The textbook sum, in long double, as the reference.
template <typename T>
std::vector<std::complex<T>> naive_dft(const std::vector<std::complex<T>>& x, bool inverse) {
  const size_t n = x.size();
  std::vector<std::complex<T>> out(n);
  const long double sign = inverse ? 1.0L : -1.0L;
  for (size_t k = 0; k < n; ++k) {
    std::complex<long double> acc = 0;
    for (size_t i = 0; i < n; ++i) {
      // Reducing k * i modulo n keeps the angle within one turn, so large products lose no
      // precision. For n = 8, k = 3, i = 5 the product 15 becomes 7, the same point on the circle.
      const long double ph = sign * 2.0L * 3.14159265358979323846264338327950288L *
                             (long double)((k * i) % n) / (long double)n;
      acc += std::complex<long double>(x[i].real(), x[i].imag()) * std::polar(1.0L, ph);
    }
    out[k] = {T(acc.real()), T(acc.imag())};
  }
  return out;
}

template <typename T>
void expect_matches_dft(size_t n, double tol_per_point) {
  for (auto dir : {dsp::fft::Direction::Forward, dsp::fft::Direction::Inverse}) {
    const auto x = test_input<T>(n);
    const auto want = naive_dft(x, dir == dsp::fft::Direction::Inverse);
    dsp::fft::Plan<T> plan(n, dir);
    // The transform overwrites its buffer, so it works on a copy of the input.
    auto data = x;
    std::vector<std::complex<T>> scratch(n);
    plan.transform(data, scratch);
    double worst = 0;
    for (size_t k = 0; k < n; ++k) worst = std::max(worst, double(std::abs(data[k] - want[k])));
    // The bound grows with the length: 1e-5 per point allows an error of 0.01 at n = 1000.
    EXPECT_LT(worst, tol_per_point * double(n)) << "length " << n << " inverse " << int(dir);
  }
}

TEST(Fft, SinglePrecisionMatchesTheDftAtAnyLength) {
  for (size_t n : {8, 12, 1000}) expect_matches_dft<float>(n, 1e-5);
}

TEST(Fft, DoublePrecisionMatchesTheDftAtAnyLength) {
  for (size_t n : {8, 12, 1000}) expect_matches_dft<double>(n, 1e-13);
}

TEST(Fft, ForwardThenInverseGivesTheInputTimesTheLength) {
  const size_t n = 1000;
  const auto x = test_input<double>(n);
  auto data = x;
  std::vector<std::complex<double>> scratch(n);
  dsp::fft::Plan<double>::forward(n).transform(data, scratch);
  dsp::fft::Plan<double>::inverse(n).transform(data, scratch);
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(std::abs(data[i] / double(n) - x[i]), 0.0, 1e-12);
}

TEST(Fft, TransformAllocatesNothingEvenForOddRadices) {
  // 14 = 2 x 7 goes through KissFFT's generic butterfly, which needs a work buffer.
  for (size_t n : {14, 2048}) {
    dsp::fft::Plan<float> plan(n, dsp::fft::Direction::Forward);
    auto data = test_input<float>(n);
    std::vector<std::complex<float>> scratch(n);
    // Counting starts after the plan, data and scratch exist, so their allocations stay out of the
    // total.
    testing_support::AllocCounter count;
    plan.transform(data, scratch);
    EXPECT_EQ(count.allocations(), 0u) << n;
  }
}

TEST(Fft, LengthOneIsTheIdentityAndCopiesKeepWorking) {
  dsp::fft::Plan<double> one(1, dsp::fft::Direction::Forward);
  std::vector<std::complex<double>> d{{3.0, -1.0}}, s(1);
  one.transform(d, s);
  EXPECT_EQ(d[0], std::complex<double>(3.0, -1.0));

  const dsp::fft::Plan<double> original(12, dsp::fft::Direction::Forward);
  dsp::fft::Plan<double> copy = original;
  auto x = test_input<double>(12), y = x;
  std::vector<std::complex<double>> scratch(12);
  // Each plan gets its own copy of the input; the scratch contents left by the first transform
  // must not affect the second.
  original.transform(x, scratch);
  copy.transform(y, scratch);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(x[i], y[i]);
}

}  // namespace
