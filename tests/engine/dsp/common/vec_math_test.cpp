// The vectorised base-10 logarithm against the library's, over many decades and every tail
// length (the values after the last full vector go through one more vector).
#include "engine/dsp/common/vec_math.h"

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

}  // namespace
