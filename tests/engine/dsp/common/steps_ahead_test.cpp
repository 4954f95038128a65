// The positions side by side against the chain of additions they stand for.
#include "engine/dsp/common/steps_ahead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using dsp::common::steps_ahead;

// The chain: x, x + s, (x + s) + s, ...
std::vector<double> chain(double x, double s, size_t n) {
  std::vector<double> out;
  for (size_t k = 0; k <= n; ++k, x += s) out.push_back(x);
  return out;
}

// Positions in frames and in seconds, steps of every pitch a voice plays, random and at the
// edges (binades crossed inside the run, steps half-way between two multiples of the spacing,
// steps below half the spacing): whenever the positions come side by side they are the chain's
// bit for bit, and most runs do.
TEST(StepsAhead, TheSumsOfTheChainBitForBit) {
  uint64_t seed = 12345;
  auto uniform = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return double(seed >> 11) * 0x1.0p-53;
  };
  size_t taken = 0, runs = 0;
  std::vector<double> out(65);
  auto check = [&](double x, double s, size_t n) {
    ++runs;
    std::fill(out.begin(), out.end(), -1.0);
    if (!steps_ahead(x, s, n, out.data())) return;
    ++taken;
    const std::vector<double> want = chain(x, s, n);
    for (size_t k = 0; k <= n; ++k) ASSERT_EQ(out[k], want[k]) << x << " + " << k << " x " << s;
  };
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::exp2(std::floor(uniform() * 40.0) - 20.0);  // seconds to millions of frames
    const double x = uniform() * scale * 2.0;
    const double s = std::exp2(uniform() * 8.0 - 4.0) * (uniform() < 0.5 ? 1.0 : scale / 48000.0);
    check(x, s, size_t(uniform() * 65.0));
  }
  // Near binade ends, and steps that are exact multiples or half-way.
  for (double top : {1.0, 2048.0, 0.25}) {
    const double g = top * 0x1.0p-53;  // the spacing just below top
    for (double s : {g, 2.0 * g, 1.5 * g, 2.5 * g, 0.5 * g, 0.25 * g, 1.0 / 48000.0, 1.0137})
      for (double x : {top - 64.0 * g, top - 3.0 * g, top * 0.5, top * 0.75, top - 1e3 * s})
        for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(63), size_t(64)}) check(x, s, n);
  }
  EXPECT_GT(taken, runs / 2);
  // What cannot be had side by side says so.
  EXPECT_FALSE(steps_ahead(0.0, 1.0, 4, out.data()));
  EXPECT_FALSE(steps_ahead(1.0, 0.0, 4, out.data()));
  EXPECT_FALSE(steps_ahead(1.0, -1.0, 4, out.data()));
  EXPECT_FALSE(steps_ahead(std::numeric_limits<double>::quiet_NaN(), 1.0, 4, out.data()));
  EXPECT_FALSE(steps_ahead(1.0, std::numeric_limits<double>::infinity(), 4, out.data()));
  EXPECT_FALSE(steps_ahead(1.0, 1.0, 65, out.data()));
  EXPECT_FALSE(steps_ahead(1.5, 0.25, 4, out.data()));  // 2.0 is reached: the binade ends
}

}  // namespace
