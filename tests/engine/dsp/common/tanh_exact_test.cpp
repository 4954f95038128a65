#include "engine/dsp/common/tanh_exact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

uint32_t bits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// Floats of both signs over the whole range (every 1009th bit pattern, about four million, the
// odd ones and the vector lanes' edges included), one by one and in spans of every alignment:
// the same bits as the library's tanh.
TEST(TanhExact, GivesTheLibraryTanhsFloats) {
  std::vector<float> x;
  for (uint64_t u = 0; u < 0x7f800000u; u += 1009)
    for (uint32_t s : {0u, 0x80000000u}) {
      float v;
      const uint32_t b = uint32_t(u) | s;
      std::memcpy(&v, &b, sizeof v);
      x.push_back(v);
    }
  for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.34657359f, 1.0397208f, 0.5f, 0.51986f, 19.4f, 19.399998f, 22.0f,
                  21.999998f, 1e-8f, 7.450580596923828e-09f, std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()})
    x.push_back(v);
  std::vector<float> y(x.size());
  dsp::common::tanh_exact_span(x.data(), y.data(), x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(bits(dsp::common::tanh_exact(x[i])), bits(std::tanh(x[i]))) << x[i];
    ASSERT_EQ(bits(y[i]), bits(std::tanh(x[i]))) << x[i];
  }
  for (size_t off = 1; off < 8; ++off) {
    dsp::common::tanh_exact_span(x.data() + off, y.data(), 1000);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(bits(y[i]), bits(std::tanh(x[off + i])));
  }
  EXPECT_TRUE(std::isnan(dsp::common::tanh_exact(std::numeric_limits<float>::quiet_NaN())));
}

// The ranges at the ends, densely, in spans whose vectors hold no other kind of value: below
// 2^-26 (zeros, subnormals, 2^-55 and its neighbours), from 19 to 22 and on to infinity; and a
// span with one NaN among them, which stays a NaN while its neighbours keep their floats.
TEST(TanhExact, SpansOfTinyHugeAndNaNValuesGiveTheLibraryFloats) {
  std::vector<float> x;
  const auto add_range = [&](uint32_t from, uint32_t to, uint32_t step) {
    for (uint32_t u = from; u < to; u += step)
      for (uint32_t s : {0u, 0x80000000u}) {
        float v;
        const uint32_t b = u | s;
        std::memcpy(&v, &b, sizeof v);
        x.push_back(v);
      }
  };
  add_range(0, 0x00800000u, 4099);             // zero and subnormals
  add_range(0x23ff0000u, 0x24010000u, 7);      // around 2^-55
  add_range(0x32700000u, 0x32900000u, 13);     // around 2^-26
  add_range(0x41980000u, 0x41b10000u, 3);      // 19 .. 22
  add_range(0x41b10000u, 0x7f800001u, 65537);  // on to infinity
  std::vector<float> y(x.size());
  dsp::common::tanh_exact_span(x.data(), y.data(), x.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(y[i]), bits(std::tanh(x[i]))) << x[i];

  std::vector<float> z(x.begin(), x.begin() + 40);
  z[17] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> w(z.size());
  dsp::common::tanh_exact_span(z.data(), w.data(), z.size());
  for (size_t i = 0; i < z.size(); ++i) {
    if (i == 17) {
      EXPECT_TRUE(std::isnan(w[i]));
    } else {
      ASSERT_EQ(bits(w[i]), bits(std::tanh(z[i]))) << z[i];
    }
  }
}

}  // namespace
