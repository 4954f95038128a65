#include "engine/util/siphash.h"

#include <gtest/gtest.h>

namespace {

// Reference values: CPython's bytes hash with PYTHONHASHSEED=0 is SipHash-1-3 with a zero key.
TEST(SipHash13, MatchesReferenceValues) {
  struct Case { const char* text; uint64_t hash; };
  const Case cases[] = {
      {"a", 0x407448d2b89b1813ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"hello world, kestrune", 0xf53551d00f00c524ULL},
  };
  for (const auto& c : cases) EXPECT_EQ(util::siphash13(c.text), c.hash) << c.text;
}

TEST(SipHash13, FeedingRulesAreByteStreams) {
  // Writes split anywhere hash like one write of the same bytes.
  util::SipHasher13 a, b;
  a.write_bytes(std::string_view("hello "));
  a.write_bytes(std::string_view("world, kestrune"));
  b.write_bytes(std::string_view("hello world, kestrune"));
  EXPECT_EQ(a.finish(), b.finish());
  EXPECT_EQ(a.finish(), 0xf53551d00f00c524ULL);

  // write_str adds one 0xFF byte; integers are little-endian.
  util::SipHasher13 s, raw;
  s.write_str("ab");
  raw.write_bytes(std::string_view("ab\xff", 3));
  EXPECT_EQ(s.finish(), raw.finish());

  util::SipHasher13 u, ub;
  u.write_u32(0x64636261u);  // "abcd"
  ub.write_bytes(std::string_view("abcd"));
  EXPECT_EQ(u.finish(), ub.finish());

  util::SipHasher13 p1, p2;
  p1.write_path("/a/./bc");
  p2.write_path("/a/bc");
  EXPECT_EQ(p1.finish(), p2.finish());
}

}  // namespace
