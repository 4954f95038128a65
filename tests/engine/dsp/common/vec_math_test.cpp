// The vectorised base-10 logarithm against the library's, over many decades and every tail
// length (the values after the last full vector go through one more vector).
#include "engine/dsp/common/vec_math.h"

#include "engine/dsp/common/dot_across.h"
#include "engine/dsp/common/level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(Log10Span, WithinTwoStepsOfTheLibraryAtEveryLength) {
  for (size_t n : {0u, 1u, 3u, 7u, 8u, 9u, 801u}) {
    std::vector<double> in(n), out(n, -1.0);
    for (size_t i = 0; i < n; ++i) in[i] = std::pow(10.0, -30.0 + 60.0 * double(i) / double(std::max<size_t>(n, 2) - 1)) * 1.37;
    dsp::common::log10_span(in.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) {
      const double want = std::log10(in[i]);
      // Two steps of the answer, or of 1 where the answer is near 0 (its steps there are tiny).
      const double step = std::max(std::fabs(std::nextafter(want, 0.0) - want), 0x1p-53);
      EXPECT_LE(std::fabs(out[i] - want), 2.0 * step) << n << " " << in[i];
    }
  }
  // In place, and exact where the answer is a whole number.
  std::vector<double> v = {1.0, 10.0, 1e-30, 1e20, 0.1};
  dsp::common::log10_span(v.data(), v.data(), v.size());
  EXPECT_EQ(v[0], 0.0);
  EXPECT_NEAR(v[1], 1.0, 1e-15);
  EXPECT_NEAR(v[2], -30.0, 1e-13);
  EXPECT_NEAR(v[3], 20.0, 1e-13);
  EXPECT_NEAR(v[4], -1.0, 1e-15);
}

TEST(AbsMax2, TheSameAsARunningStdMaxAtEveryLengthAndPastNotANumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (size_t n : {0u, 1u, 5u, 8u, 9u, 17u, 400u}) {
    std::vector<float> a(n), b(n), each(n);
    uint32_t seed = 3;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      a[i] = float(int32_t(seed)) / 2147483648.0f;
      b[i] = -0.7f * a[(i * 7) % n];
      if (i % 13 == 5) a[i] = nan;
      if (i % 11 == 2) b[i] = -nan;
    }
    float want = 0.0f;
    for (size_t i = 0; i < n; ++i) want = std::max(want, std::max(std::fabs(a[i]), std::fabs(b[i])));
    EXPECT_EQ(dsp::common::abs_max2(a.data(), b.data(), n), want) << n;
    dsp::common::abs_max2_each(a.data(), b.data(), each.data(), n);
    for (size_t i = 0; i < n; ++i) {
      const float w = std::max(std::fabs(a[i]), std::fabs(b[i]));
      if (std::isnan(w)) EXPECT_TRUE(std::isnan(each[i])) << n << " " << i;
      else EXPECT_EQ(each[i], w) << n << " " << i;
    }
  }
}

// The ring form against clearing the sums and adding one span after the other, newest first,
// for rings of one to five spans at every newest slot and span lengths of one to three steps.
TEST(ComplexMacRing, GivesTheDoublesOfOneSpanAfterTheOther) {
  constexpr size_t kStep = dsp::common::kComplexMacStep;
  for (size_t count = 1; count <= 5; ++count)
    for (size_t n : {kStep, 2 * kStep, 3 * kStep}) {
      std::vector<double> ar(count * n), ai(count * n), br(count * n), bi(count * n);
      for (size_t i = 0; i < count * n; ++i) {
        ar[i] = std::sin(0.37 * double(i) + 0.1 * double(count)), ai[i] = std::cos(1.3 * double(i));
        br[i] = 1.0 / (1.0 + double(i)), bi[i] = std::sin(2.9 * double(i)) * 1e-3;
      }
      for (size_t newest = 0; newest < count; ++newest) {
        std::vector<double> wr(n, 0.0), wi(n, 0.0), gr(n, -1.0), gi(n, -1.0);
        for (size_t q = 0; q < count; ++q) {
          const size_t slot = (newest + count - q) % count;
          dsp::common::complex_mac_span(ar.data() + slot * n, ai.data() + slot * n, br.data() + q * n,
                                        bi.data() + q * n, wr.data(), wi.data(), n);
        }
        dsp::common::complex_mac_ring(ar.data(), ai.data(), br.data(), bi.data(), count, newest, gr.data(),
                                      gi.data(), n);
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(gr[i], wr[i]) << count << " " << n << " " << newest << " " << i;
          ASSERT_EQ(gi[i], wi[i]) << count << " " << n << " " << newest << " " << i;
        }
      }
    }
}

// The float ring against the sums of products formed one after the other, newest first, in the
// same order of multiplies and adds, for rings of one to five spans at every newest slot.
TEST(ComplexMacRing, FloatsGiveTheSumsOfOneSpanAfterTheOther) {
  constexpr size_t kStep = dsp::common::kComplexMacStepF;
  for (size_t count = 1; count <= 5; ++count)
    for (size_t n : {kStep, 2 * kStep, 3 * kStep}) {
      std::vector<float> ar(count * n), ai(count * n), br(count * n), bi(count * n);
      for (size_t i = 0; i < count * n; ++i) {
        ar[i] = float(std::sin(0.37 * double(i) + 0.1 * double(count))), ai[i] = float(std::cos(1.3 * double(i)));
        br[i] = float(1.0 / (1.0 + double(i))), bi[i] = float(std::sin(2.9 * double(i)) * 1e-3);
      }
      for (size_t newest = 0; newest < count; ++newest) {
        std::vector<float> wr(n, 0.0f), wi(n, 0.0f), gr(n, -1.0f), gi(n, -1.0f);
        for (size_t q = 0; q < count; ++q) {
          const size_t a = (newest + count - q) % count * n, b = q * n;
          for (size_t i = 0; i < n; ++i) {
            wr[i] = wr[i] + (ar[a + i] * br[b + i] - ai[a + i] * bi[b + i]);
            wi[i] = wi[i] + (ar[a + i] * bi[b + i] + ai[a + i] * br[b + i]);
          }
        }
        dsp::common::complex_mac_ring(ar.data(), ai.data(), br.data(), bi.data(), count, newest, gr.data(),
                                      gi.data(), n);
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(gr[i], wr[i]) << count << " " << n << " " << newest << " " << i;
          ASSERT_EQ(gi[i], wi[i]) << count << " " << n << " " << newest << " " << i;
        }
      }
    }
}

// Every helper at lengths past whole vectors (9, 17, 33: one, two and four full vectors of
// eight or sixteen lanes, then a tail of one), with the extreme value in the final element,
// where only the tail can see it: the answers are what the scalar forms give.
TEST(VectorTails, TheFinalElementOfEveryLengthCounts) {
  for (size_t n : {9u, 17u, 33u}) {
    std::vector<float> x(n), y(n), out(n);
    for (size_t i = 0; i < n; ++i) {
      x[i] = 0.01f * float(i % 7) - 0.02f;
      y[i] = -0.03f * float(i % 5);
    }
    const auto near_steps = [](float got, float want, float steps) {
      const float step = std::max(std::fabs(std::nextafter(want, 0.0f) - want), 1e-30f);
      return std::fabs(got - want) <= steps * step;
    };

    // The largest values, at the end.
    x[n - 1] = 1000.0f;
    EXPECT_EQ(dsp::common::max_in_span(x.data(), uint32_t(n)), 1000.0f) << n;
    EXPECT_EQ(dsp::common::max_in(x.data(), uint32_t(n)), 1000.0f) << n;
    y[n - 1] = -2000.0f;
    EXPECT_EQ(dsp::common::abs_max2(x.data(), y.data(), n), 2000.0f) << n;
    dsp::common::abs_max2_each(x.data(), y.data(), out.data(), n);
    EXPECT_EQ(out[n - 1], 2000.0f) << n;

    // Element-wise forms: the final element converted like every other.
    x[n - 1] = 9.0f;
    dsp::common::tanh_span(x.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(near_steps(out[i], std::tanh(x[i]), 1.0f)) << n << " " << i << " " << out[i];
    x[n - 1] = -0.5f;
    dsp::common::tanh_span(x.data(), out.data(), n);
    EXPECT_TRUE(near_steps(out[n - 1], std::tanh(-0.5f), 1.0f)) << n << " " << out[n - 1];

    std::vector<float> amps(n, 0.5f), dbs(n, -6.0f);
    amps[n - 1] = 1e-12f;  // below the floor
    dbs[n - 1] = 120.0f;
    dsp::common::amp_to_db_span(amps.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], dsp::common::amp_to_db(amps[i])) << n << " " << i;
    dsp::common::db_to_amp_span(dbs.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], dsp::common::db_to_amp(dbs[i])) << n << " " << i;

    std::vector<float> pos(n, 2.0f), ex(n, 0.5f);
    pos[n - 1] = 1e30f;
    ex[n - 1] = 80.0f;
    dsp::common::log10_span(pos.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(near_steps(out[i], std::log10(pos[i]), 2.0f)) << n << " " << i << " " << out[i];
    dsp::common::exp_span(ex.data(), out.data(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(near_steps(out[i], std::exp(ex[i]), 2.0f)) << n << " " << i << " " << out[i];
    std::vector<double> dpos(n, 2.0), dout(n);
    dpos[n - 1] = 1e300;
    dsp::common::log10_span(dpos.data(), dout.data(), n);
    EXPECT_NEAR(dout[n - 1], 300.0, 1e-12) << n;

    // A short FIR over a run: the final output sees the final input.
    const float taps[3] = {0.25f, 0.5f, 1.0f};
    std::vector<float> win(n + 2, 0.0f), fir(n, -1.0f);
    win[n + 1] = 100.0f;
    dsp::common::dot_across<3>(taps, win.data(), fir.data(), uint32_t(n));
    EXPECT_EQ(fir[n - 1], 100.0f) << n;
    EXPECT_EQ(fir[n - 2], 0.0f) << n;
    dsp::common::dot_across<3, true>(taps, win.data(), fir.data(), uint32_t(n));
    EXPECT_EQ(fir[n - 1], 25.0f) << n;
  }
}

}  // namespace
