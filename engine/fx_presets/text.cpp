/*
 * Lower-cases and trims UTF-8 preset names through ICU, keeping no state between calls. Trimming
 * copies nothing: it answers a narrower view into the caller's text, so that text must outlive the
 * result.
 */
#include "engine/fx_presets/text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <unicode/locid.h>

namespace fx_presets::text {

std::string lower(std::string_view utf8) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string_view trim(std::string_view s) {
  const char* p = s.data();
  int32_t len = int32_t(s.size());
  int32_t start = 0;
  while (start < len) {
    int32_t i = start;
    UChar32 c;
    U8_NEXT(p, i, len, c);
    // A malformed sequence decodes as a negative value and ends the scan, so broken bytes stay.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = i;
  }
  int32_t end = len;
  while (end > start) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(p, start, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return s.substr(size_t(start), size_t(end - start));
}

}  // namespace fx_presets::text
