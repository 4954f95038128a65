/*
 * Tests the scalar tanh and sigmoid, the in-place activations and the matrix-vector product at the
 * level of single floats. Activations run over whole vectors and are compared with scalar formulas
 * written out here, so the vector path and the tail path of a kernel must round alike. The product
 * reads its matrix column by column and adds to what the output already holds; it is held to a
 * double-precision sum within a rounding bound. Random data comes from fixed seeds, so a failure
 * repeats.
 */
#include "engine/kavori/nam/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

using kavori::nam::Act;
using kavori::nam::fast_sigmoid;
using kavori::nam::fast_tanh;

TEST(NamKernels, FastTanhAndSigmoidHitTheirExactFloats) {
  EXPECT_EQ(fast_tanh(0.0f), 0.0f);
  EXPECT_EQ(fast_tanh(1.0f), 0.76159418f);
  EXPECT_EQ(fast_tanh(0.5f), 0.46211717f);
  EXPECT_EQ(fast_tanh(100.0f), 0.99999940f);
  EXPECT_EQ(fast_tanh(4.97f), 0.99999940f);
  // The input is clamped, so 4.97 and 100 give the same float, ten steps of 2^-24 below one. The
  // function therefore never quite reaches 1.
  EXPECT_EQ(fast_tanh(100.0f), 1.0f - 10.0f * 0x1p-24f);
  EXPECT_EQ(fast_tanh(-1e30f), -0.99999940f);
  EXPECT_EQ(fast_sigmoid(0.0f), 0.5f);
  // This follows from the clamped tanh: half of 1 - 0.9999994 is 5 x 2^-24, about 2.98e-7, so a
  // far negative input does not give zero.
  EXPECT_EQ(fast_sigmoid(-100.0f), 2.9802322e-7f);
  EXPECT_EQ(fast_sigmoid(100.0f), 0.99999970f);

  // Odd, monotonic and within 1e-4 of tanh over the whole clamped range.
  float last = -1.0f;
  for (int i = -6000; i <= 6000; ++i) {
    const float x = static_cast<float>(i) * 1e-3f;
    const float t = fast_tanh(x);
    EXPECT_EQ(fast_tanh(-x), -t) << x;
    EXPECT_GE(t, last) << x;
    EXPECT_NEAR(t, std::tanh(static_cast<double>(x)), 1e-4) << x;
    last = t;
  }
}

TEST(NamKernels, EveryActivationFollowsItsFormula) {
  struct Case {
    Act act;
    float in;
    float out;
  };
  // Past the limits the leaky form keeps a slope of 0.01: 3 becomes 1 + (3 - 1) x 0.01 = 1.02.
  const Case cases[] = {
      {Act::Hardtanh, 3.0f, 1.0f},        {Act::Hardtanh, -0.5f, -0.5f},       {Act::Hardtanh, -7.0f, -1.0f},
      {Act::LeakyHardtanh, 3.0f, 1.02f},  {Act::LeakyHardtanh, -3.0f, -1.02f}, {Act::LeakyHardtanh, 0.25f, 0.25f},
      {Act::LeakyRelu, -2.0f, -0.02f},    {Act::LeakyRelu, 2.0f, 2.0f},        {Act::Relu, -2.0f, 0.0f},
      {Act::Relu, 2.5f, 2.5f},            {Act::Tanh, 1.0f, 0.76159418f},      {Act::Sigmoid, 0.0f, 0.5f},
      {Act::Silu, 2.0f, 2.0f * fast_sigmoid(2.0f)},
  };
  for (const Case& c : cases) {
    std::vector<float> v(9, c.in);  // long enough for any vector width plus a tail
    Act::apply(c.act, v);
    for (float e : v) EXPECT_EQ(e, c.out) << int(c.act.kind) << " of " << c.in;
  }

  // Relu tests v > 0, which is false for NaN, so it alone turns NaN into 0; the other kinds must
  // let NaN through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int k = 0; k <= 6; ++k) {
    const Act act(static_cast<Act::Kind>(k));
    std::vector<float> v(5, nan);
    Act::apply(act, v);
    for (float e : v) {
      if (act == Act::Relu) EXPECT_EQ(e, 0.0f);
      else EXPECT_TRUE(std::isnan(e)) << k;
    }
    Act::apply(act, std::span<float>());  // nothing to do
  }
}

TEST(NamKernels, VectorActivationsEqualTheOneByOneFormula) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-8.0f, 8.0f);
  // 37 is 4 x 8 + 5, so widths of 2, 4 or 8 leave a tail after the full vectors.
  std::vector<float> in(37);
  for (auto& x : in) x = d(rng);
  // The comparison is exact, so the order of operations here matters: rewriting (v - 1) * 0.01 + 1
  // in an algebraically equal form could change the last bit and fail the test.
  auto one = [](Act::Kind k, float v) {
    switch (k) {
      case Act::Tanh: return fast_tanh(v);
      case Act::Hardtanh: return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
      case Act::Relu: return v > 0.0f ? v : 0.0f;
      case Act::LeakyRelu: return v > 0.0f ? v : v * 0.01f;
      case Act::Sigmoid: return fast_sigmoid(v);
      case Act::Silu: return v * fast_sigmoid(v);
      case Act::LeakyHardtanh: return v > 1.0f ? (v - 1.0f) * 0.01f + 1.0f : v < -1.0f ? (v + 1.0f) * 0.01f - 1.0f : v;
    }
    return v;
  };
  for (int k = 0; k <= 6; ++k) {
    std::vector<float> v = in;
    Act::apply(static_cast<Act::Kind>(k), v);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], one(static_cast<Act::Kind>(k), in[i])) << k << " " << in[i];
  }
}

TEST(NamKernels, ColumnProductEqualsTheNaiveSum) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (size_t rows : {1, 4, 6, 8, 12, 16, 20, 24, 32, 40, 48, 64, 5, 7, 65, 2}) {
    for (size_t cols : {1, 3, 16, 33}) {
      std::vector<float> m(rows * cols), x(cols), out(rows);
      for (auto& v : m) v = d(rng);
      for (auto& v : x) v = d(rng);
      for (auto& v : out) v = d(rng);  // a bias: the product only adds
      std::vector<double> want(out.begin(), out.end());
      // With matrix entries and biases of at most one in size, 1 + sum of |x| bounds each result.
      // The tolerance then allows about one float epsilon (1.2e-7) of that bound per column.
      double scale = 1.0;
      for (size_t c = 0; c < cols; ++c)
        for (size_t r = 0; r < rows; ++r) want[r] += double(x[c]) * double(m[c * rows + r]);
      for (size_t c = 0; c < cols; ++c) scale += std::fabs(x[c]);
      kavori::nam::column_product(out, m, x);
      for (size_t r = 0; r < rows; ++r)
        EXPECT_NEAR(out[r], want[r], scale * cols * 1.2e-7) << rows << "x" << cols << " row " << r;
    }
  }
}

TEST(NamKernels, ColumnProductUsesOnlyTheGivenInputs) {
  for (size_t rows : {1, 8, 7}) {
    const size_t cols = 5;
    std::vector<float> m(rows * cols), out(rows, 0.0f);
    for (size_t i = 0; i < m.size(); ++i) m[i] = float(i + 1);
    const std::vector<float> x{2.0f, -1.0f};  // two of five columns
    kavori::nam::column_product(out, m, x);
    // The length of x decides how many columns are used. With 8 rows, row 0 gives 2 x 1 - 9 = -7;
    // the three further columns must not contribute.
    for (size_t r = 0; r < rows; ++r) EXPECT_EQ(out[r], 2.0f * m[r] - m[rows + r]) << rows;
    // A partial last column (m not a multiple of R) is never read.
    std::vector<float> short_m(rows + rows / 2, 1.0f), o2(rows, 0.0f);
    // With 8 rows the matrix holds 12 values, one full column and a half. The second input, 4, has
    // no whole column to weigh, so each row stays at 3 x 1.
    kavori::nam::column_product(o2, short_m, std::vector<float>{3.0f, 4.0f});
    for (float v : o2) EXPECT_EQ(v, 3.0f);
  }
}

TEST(NamKernels, NoKernelAllocates) {
  std::vector<float> v(64, 0.3f), m(64 * 16, 0.1f), x(16, 0.2f), odd(65, 0.0f), m65(65 * 16, 0.1f);
  // The vectors are built before the counter, so that just the work of the kernels is measured.
  testing_support::AllocCounter count;
  for (int k = 0; k <= 6; ++k) Act::apply(static_cast<Act::Kind>(k), v);
  kavori::nam::column_product(v, m, x);
  kavori::nam::column_product(odd, m65, x);
  // The volatile store keeps the compiler from dropping the two scalar calls as unused.
  volatile float t = fast_tanh(v[0]) + fast_sigmoid(v[1]);
  (void)t;
  EXPECT_EQ(count.allocations(), 0u);
}

}  // namespace
