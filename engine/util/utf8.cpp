/*
 * Decodes, checks, splits and changes the case of UTF-8 text with ICU. The forward scans share
 * next, which moves a byte index past one code point and answers a negative value for malformed
 * bytes; each caller decides what that means, such as a failed check, a U+FFFD or an ordinary part
 * of a word. trim and split_white_space copy no text: their views point into the caller's bytes
 * and last only as long as those do.
 */
#include "engine/util/utf8.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace utf8 {

namespace {

icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Decodes the code point at i (advancing i); negative for an invalid sequence, which ICU
// steps over as one maximal subpart.
UChar32 next(std::string_view s, int32_t& i) {
  UChar32 c;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  U8_NEXT(p, i, static_cast<int32_t>(s.size()), c);
  return c;
}

}  // namespace

// The root locale maps "I" to "i" even where the user's language is Turkish.
std::string lower(std::string_view text) { return from_icu(to_icu(text).toLower(icu::Locale::getRoot())); }

std::string upper(std::string_view text) { return from_icu(to_icu(text).toUpper(icu::Locale::getRoot())); }

bool is_alpha(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }

bool is_alnum(char32_t c) {
  if (is_alpha(c)) return true;
  const int8_t t = u_charType(static_cast<UChar32>(c));
  // Wider than the digits 0 to 9: "½" counts too, as an other number.
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::string_view trim(std::string_view text) {
  int32_t begin = 0;
  const int32_t n = static_cast<int32_t>(text.size());
  while (begin < n) {
    int32_t i = begin;
    const UChar32 c = next(text, i);
    // The sign is tested before the cast, which would turn a negative value into a huge code
    // point.
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    begin = i;
  }
  int32_t end = n;
  while (end > begin) {
    int32_t i = end;
    UChar32 c;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    // Moves i back to the first byte of the code point that ends there, and not below begin.
    U8_PREV(p, begin, i, c);
    if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
    end = i;
  }
  return text.substr(size_t(begin), size_t(end - begin));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  const int32_t n = static_cast<int32_t>(text.size());
  int32_t start = -1;  // first byte of the word being read, or -1 between words
  for (int32_t i = 0; i < n;) {
    const int32_t at = i;
    const UChar32 c = next(text, i);
    // Malformed bytes count as part of a word. In " ab  c" the word opened at 1 closes at 3, the
    // second space finds none open, and "c" opens at 5.
    const bool white = c >= 0 && is_white_space(static_cast<char32_t>(c));
    if (white && start >= 0) {
      words.push_back(text.substr(size_t(start), size_t(at - start)));
      start = -1;
    } else if (!white && start < 0) {
      start = at;
    }
  }
  // The last word has no white space after it to close it.
  if (start >= 0) words.push_back(text.substr(size_t(start)));
  return words;
}

bool valid_utf8(std::string_view bytes) {
  int32_t i = 0;
  // next moves on by at least one byte, so the loop ends; an empty text is valid.
  while (i < static_cast<int32_t>(bytes.size()))
    if (next(bytes, i) < 0) return false;
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  int32_t i = 0;
  while (i < static_cast<int32_t>(bytes.size())) {
    const int32_t at = i;
    const UChar32 c = next(bytes, i);
    // One mark stands for a whole broken sequence: E2 82 followed by "x" gives U+FFFD and "x".
    if (c < 0) out += "\xEF\xBF\xBD";
    else out.append(bytes.data() + at, size_t(i - at));
  }
  return out;
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  int32_t i = 0;
  while (i < static_cast<int32_t>(text.size())) {
    const UChar32 c = next(text, i);
    out += c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
  }
  return out;
}

void append(std::string& out, char32_t c) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form; replacing them first means the
  // encoding below cannot fail.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  uint8_t buf[4];
  int32_t n = 0;
  UBool err = false;
  U8_APPEND(buf, n, 4, static_cast<UChar32>(c), err);
  (void)err;  // four bytes always suffice
  out.append(reinterpret_cast<const char*>(buf), size_t(n));
}

}  // namespace utf8
