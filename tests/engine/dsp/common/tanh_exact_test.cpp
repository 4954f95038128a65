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

}  // namespace
