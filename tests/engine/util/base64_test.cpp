/*
 * Checks that the base64 encoder and the strict decoder undo each other, first on fixed pairs and
 * then on generated bytes. Text that no encoder call would produce has to be refused.
 */
#include "engine/util/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesTheStandardAlphabetWithoutPadding) {
  struct Case {
    const char* plain;
    const char* text;
  };
  // The last pair reaches the two symbols outside letters and digits: fb ff bf splits into the
  // six-bit groups 62, 63, 62, 63, which is "+/+/".
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg"}, Case{"fo", "Zm8"}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg"}, Case{"fooba", "Zm9vYmE"}, Case{"foobar", "Zm9vYmFy"},
                        Case{"\xfb\xff\xbf", "+/+/"}}) {
    EXPECT_EQ(base64::encode(bytes_of(c.plain)), c.text) << c.plain;
    auto back = base64::decode(c.text);
    ASSERT_TRUE(back) << c.text;
    EXPECT_EQ(*back, bytes_of(c.plain));
  }
}

TEST(Base64, RandomBytesOfEveryLengthRoundTrip) {
  // The fixed seed repeats the same bytes on each run, and lengths 0 to 69 meet every remainder
  // modulo 3.
  std::mt19937 rng(7);
  for (size_t n = 0; n < 70; ++n) {
    std::vector<uint8_t> b(n);
    for (auto& x : b) x = uint8_t(rng());
    auto back = base64::decode(base64::encode(b));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, b);
  }
}

TEST(Base64, TheStrictDecoderRefusesDamagedText) {
  for (const char* bad : {"Zg==", "Zm8=", "Z", "Zm9vY", "Zh", "Zm9", "Zm-v", "Zm9v\n", "Zm 9v", "Zm9v_w",
                          "\xc3\xa9Zm8"}) {
    EXPECT_FALSE(base64::decode(bad)) << bad;
  }
  // "Zm8" ends in '8' with spare bits 00; "Zm9" would leave bits set.
  EXPECT_TRUE(base64::decode("Zm8"));
}

}  // namespace
