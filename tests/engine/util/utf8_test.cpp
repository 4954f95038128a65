/*
 * Checks the Unicode text helpers: case mapping, character classes, trimming, splitting into
 * words, and the handling of invalid UTF-8. Invalid input matters throughout, because some helpers
 * replace bad bytes with U+FFFD while others pass them on unchanged.
 */
#include "engine/util/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, CaseMappingIsFullUnicode) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  // Full mapping can change the length of a text: one sharp s becomes two letters, and the fi
  // ligature becomes F and I.
  const Case cases[] = {
      {"Straße", "straße", "STRASSE"},
      {"ß", "ß", "SS"},
      {"İstanbul", "i\xCC\x87stanbul", "İSTANBUL"},  // root locale: dotted capital I keeps its dot
      {"ΟΔΟΣ", "οδος" /* final sigma */, "ΟΔΟΣ"},
      {"ﬁne", "ﬁne", "FINE"},
      {"Kick 808", "kick 808", "KICK 808"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::lower(c.text), c.lower) << c.text;
    EXPECT_EQ(utf8::upper(c.text), c.upper) << c.text;
  }
  // Spelled in bytes because the two small sigmas are easily confused: the last pair, CF 82, is
  // the final form, while CF 83 would be the ordinary one.
  EXPECT_EQ(utf8::lower("ΟΔΟΣ"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
  EXPECT_EQ(utf8::lower("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(Utf8, LettersDigitsAndWhiteSpaceOfAnyScript) {
  EXPECT_TRUE(utf8::is_alpha(U'é'));
  EXPECT_TRUE(utf8::is_alpha(U'ж'));
  EXPECT_TRUE(utf8::is_alpha(U'漢'));
  EXPECT_FALSE(utf8::is_alpha(U'7'));
  EXPECT_TRUE(utf8::is_alnum(U'7'));
  EXPECT_TRUE(utf8::is_alnum(U'٣'));  // Arabic-Indic digit three
  EXPECT_TRUE(utf8::is_alnum(U'Ⅻ'));  // letter number
  EXPECT_TRUE(utf8::is_alnum(U'½'));  // other number
  EXPECT_FALSE(utf8::is_alnum(U'-'));
  EXPECT_FALSE(utf8::is_alnum(U' '));
  EXPECT_TRUE(utf8::is_white_space(U'\u3000'));
  EXPECT_TRUE(utf8::is_white_space(U'\u00A0'));
  EXPECT_FALSE(utf8::is_white_space(U'\u200B'));  // zero width space is not White_Space
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(utf8::trim(" \t\u3000name \u00A0\n"), "name");
  EXPECT_EQ(utf8::trim("a b"), "a b");
  EXPECT_EQ(utf8::trim(" \n "), "");
  EXPECT_EQ(utf8::trim(""), "");
  // Trimming cuts only at the ends and leaves the invalid byte as it is, whereas lower replaces
  // it.
  EXPECT_EQ(utf8::trim(" \xFF "), "\xFF");
}

TEST(Utf8, WordsAreSplitAtUnicodeWhiteSpace) {
  using V = std::vector<std::string_view>;
  // Runs of blanks count as one separator, and blanks at either end give no empty words.
  EXPECT_EQ(utf8::split_white_space(" 0\u3000 12\u00A0r\t7!\n"), (V{"0", "12", "r", "7!"}));
  EXPECT_EQ(utf8::split_white_space("a\u2003b"), (V{"a", "b"}));  // em space
  EXPECT_EQ(utf8::split_white_space("\u00E9t\u00E9 x"), (V{"\u00E9t\u00E9", "x"}));
  EXPECT_EQ(utf8::split_white_space("   "), V{});
  EXPECT_EQ(utf8::split_white_space(""), V{});
  EXPECT_EQ(utf8::split_white_space("\xFF \xFE"), (V{"\xFF", "\xFE"}));  // invalid bytes are not blanks
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_TRUE(utf8::valid_utf8("plain é 漢 😀"));
  EXPECT_FALSE(utf8::valid_utf8("a\xFF"));
  EXPECT_FALSE(utf8::valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
  EXPECT_FALSE(utf8::valid_utf8("\xC3"));          // cut short
  // The literal is split because "\xFFb" would be read as a single, longer hex escape.
  EXPECT_EQ(utf8::lossy_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // E6 BC are the first two bytes of a three-byte character. The x that follows is not swallowed
  // with them.
  EXPECT_EQ(utf8::lossy_utf8("\xE6\xBC" "x"), "\xEF\xBF\xBD" "x");  // one U+FFFD for the cut-short sequence
  EXPECT_EQ(utf8::lossy_utf8("ok é"), "ok é");
  // The input is seven bytes long, 1 + 2 + 4, and gives three code points.
  EXPECT_EQ(utf8::code_points("aé😀"), U"aé😀");
  std::string s;
  utf8::append(s, U'😀');
  EXPECT_EQ(s, "😀");
}

}  // namespace
