// The Zorvik half-band decimator: its coefficients, passband, stopband and delay.
#include "engine/dsp/zorvik/fx/halfband.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using dsp::zorvik::fx::HalfBand;

// The filter's magnitude at a fraction of the input rate, from its taps.
double gain(const HalfBand& hb, double f) {
  double g = 0.5;
  for (size_t i = 0; i < HalfBand::kTaps; ++i) g += 2.0 * hb.h[i] * std::cos(2.0 * std::numbers::pi * f * double(2 * i + 1));
  return std::fabs(g);
}

TEST(ZorvikHalfBand, Coefficients) {
  const HalfBand hb;
  EXPECT_NEAR(hb.h[0], 0.3170585, 1e-7);
  EXPECT_NEAR(hb.h[1], -0.1023938, 1e-7);
  EXPECT_NEAR(hb.h[15], -0.0000343, 1e-7);
  EXPECT_NEAR(gain(hb, 0), 1.0, 1e-5);
  double pass_lo = 1e9, pass_hi = -1e9, stop = 0;
  for (double f = 0; f <= 0.2; f += 0.0005) {
    const double db = 20 * std::log10(gain(hb, f));
    pass_lo = std::min(pass_lo, db);
    pass_hi = std::max(pass_hi, db);
  }
  for (double f = 0.3; f <= 0.5; f += 0.0005) stop = std::max(stop, gain(hb, f));
  EXPECT_GT(pass_lo, -0.0005);
  EXPECT_LT(pass_hi, 0.0005);
  EXPECT_LT(20 * std::log10(stop), -88.0);
}

TEST(ZorvikHalfBand, DecimatesAsItsTapsSay) {
  // An impulse in the second input of the first call comes out 32 input samples (16 calls) later,
  // at the centre tap's 0.5.
  HalfBand hb;
  std::vector<float> out;
  for (int i = 0; i < 40; ++i) out.push_back(hb.process(0.0f, i == 0 ? 1.0f : 0.0f));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(out[size_t(i)], i == 16 ? 0.5f : 0.0f) << i;

  // Over several turns of the history (every write index), each output is the direct 63-tap
  // convolution of the input; under AddressSanitizer this also shows no window leaves the array.
  std::vector<float> x(2 * 400);
  uint32_t seed = 7;
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = float(seed >> 8) / float(1 << 24) - 0.5f;
  }
  HalfBand a;
  std::vector<float> full(63, 0.0f);
  full[31] = 0.5f;
  for (size_t i = 0; i < HalfBand::kTaps; ++i) full[31 - (2 * i + 1)] = full[31 + (2 * i + 1)] = a.h[i];
  for (size_t k = 0; k < 400; ++k) {
    const float y = a.process(x[2 * k], x[2 * k + 1]);
    // The window ends one sample before the newest input.
    double want = 0;
    for (size_t j = 0; j < 63; ++j) {
      const ptrdiff_t at = ptrdiff_t(2 * k + 1) - 1 - ptrdiff_t(j);
      if (at >= 0) want += double(full[j]) * double(x[size_t(at)]);
    }
    EXPECT_NEAR(y, want, 1e-6) << k;
  }
  a.clear();
  EXPECT_EQ(a.process(0, 0), 0.0f);
}

// Runs of pairs through `process_block` give the floats of the same pairs one `process` call
// each, over runs of every length the voice hands in and ones that straddle the history.
TEST(ZorvikHalfBand, BlocksGiveThePerPairFloats) {
  HalfBand one, block;
  uint32_t seed = 7;
  std::vector<float> in(2 * HalfBand::kMaxBlockPairs), want(HalfBand::kMaxBlockPairs), got(HalfBand::kMaxBlockPairs);
  const size_t runs[] = {1, 64, 3, 32, 2, 17, 64, 1, 1, 40, 63};
  for (size_t n : runs) {
    for (size_t k = 0; k < 2 * n; ++k) {
      seed = seed * 1664525u + 1013904223u;
      in[k] = float(int32_t(seed)) * 0x1p-31f;
    }
    for (size_t k = 0; k < n; ++k) want[k] = one.process(in[2 * k], in[2 * k + 1]);
    block.process_block(in.data(), n, got.data());
    for (size_t k = 0; k < n; ++k) ASSERT_EQ(got[k], want[k]) << "run of " << n << ", pair " << k;
  }
  // Per-pair calls after blocks read the history the blocks left.
  for (size_t k = 0; k < 40; ++k) ASSERT_EQ(block.process(in[k], in[k + 1]), one.process(in[k], in[k + 1])) << k;
}

}  // namespace
