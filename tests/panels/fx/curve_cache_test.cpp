// The colour panels' curve cache and its keys: builds run only when a key's input hash changes,
// the map empties past 512 entries, the hashes equal an independent SipHash-1-3, and the
// percent format rounds ties to even.
#include "panels/fx/color/curve_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fx::color::Points;

// SipHash-1-3 with zero keys, written out from its definition for comparison.
uint64_t ref_siphash13(const std::vector<uint8_t>& m) {
  auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
           v3 = 0x7465646279746573ULL;
  auto round = [&] {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  };
  const size_t n = m.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w |= uint64_t(m[i + k]) << (8 * k);
    v3 ^= w;
    round();
    v0 ^= w;
  }
  uint64_t last = uint64_t(n & 0xFF) << 56;
  for (size_t k = 0; i + k < n; ++k) last |= uint64_t(m[i + k]) << (8 * k);
  v3 ^= last;
  round();
  v0 ^= last;
  v2 ^= 0xFF;
  round();
  round();
  round();
  return v0 ^ v1 ^ v2 ^ v3;
}

std::vector<uint8_t> le_bytes(const std::vector<float>& vs) {
  std::vector<uint8_t> out;
  for (float v : vs) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(b >> (8 * k)));
  }
  return out;
}

TEST(FxColorCache, BuildsOnlyWhenTheHashChanges) {
  fx::color::CACHE.clear();
  int builds = 0;
  auto build = [&](float y) {
    return [&builds, y] {
      ++builds;
      return Points{{0, y}, {1, y}};
    };
  };
  const uint64_t key = fx::color::slot("plugin", 10);
  const Points a = fx::color::cached(key, 1, build(5));
  const Points b = fx::color::cached(key, 1, build(9));
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fx::color::cached(key, 2, build(7))[0].y, 7.0f);  // a new hash rebuilds and replaces
  EXPECT_EQ(fx::color::cached(key, 1, build(3))[0].y, 3.0f);  // one entry per key: back again rebuilds
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(fx::color::CACHE.size(), 1u);

  // 513 keys stored, then the next miss empties the map before inserting.
  fx::color::CACHE.clear();
  for (uint64_t k = 0; k < 513; ++k) fx::color::cached(k, 0, build(0));
  EXPECT_EQ(fx::color::CACHE.size(), 513u);
  fx::color::cached(9999, 0, build(0));
  EXPECT_EQ(fx::color::CACHE.size(), 1u);
  fx::color::CACHE.clear();
}

TEST(FxColorCache, HashesEqualAnIndependentSipHash13) {
  EXPECT_EQ(fx::color::hkey({}), ref_siphash13({}));
  for (const std::vector<float>& vs : {std::vector<float>{1.0f}, {0.5f, -2.0f, 1e-7f}, {1, 2, 3, 4, 5, 6, 7}})
    EXPECT_EQ(fx::color::hkey(vs), ref_siphash13(le_bytes(vs)));
  const float pz[] = {0.0f}, nz[] = {-0.0f};
  EXPECT_NE(fx::color::hkey(pz), fx::color::hkey(nz));
  std::vector<uint8_t> id = {'p', 'l', 'u', 'g', 'i', 'n', 0xFF, 12};
  EXPECT_EQ(fx::color::slot("plugin", 12), ref_siphash13(id));
  EXPECT_NE(fx::color::slot("plugin", 12), fx::color::slot("plugin", 13));
  EXPECT_EQ(fx::color::slot("", 0), ref_siphash13({0xFF, 0}));
}

TEST(FxColorCache, PercentRoundsTiesToEven) {
  struct Case {
    double v;
    const char* text;
  };
  for (const Case& c : {Case{0.125, "12 %"}, Case{0.135, "14 %"}, Case{0.5, "50 %"}, Case{1.0, "100 %"},
                        Case{0.004, "0 %"}, Case{0.0, "0 %"}})
    EXPECT_EQ(fx::color::pct(c.v), c.text) << c.v;
}

}  // namespace
