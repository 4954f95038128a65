/*
 * Builds display names by splitting text at separators, and slugs by filtering it byte by byte.
 */
#include "engine/dsp/tamblo/library/names.h"

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::library {

std::string name_from_id(std::string_view id) { return capitalised_words(id, "-_"); }

std::string capitalised_words(std::string_view text, std::string_view separators) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of(separators, i);
    const std::string_view piece =
        text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!piece.empty()) {
      // The first character is one whole UTF-8 sequence: its lead byte and the continuation
      // bytes after it.
      size_t first = 1;
      while (first < piece.size() && (static_cast<unsigned char>(piece[first]) & 0xC0) == 0x80) ++first;
      if (!out.empty()) out += ' ';
      out += utf8::upper(piece.substr(0, first));
      out += piece.substr(first);
    }
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return out;
}

std::string slugify(std::string_view text) {
  const std::string_view t = utf8::trim(text);
  std::string out;
  bool gap = false;
  for (const char c : t) {
    const char l = util::ascii_lower(c);
    if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) {
      // The "-" is written only when a kept character follows, so none ends the slug: in "a #b!"
      // the blank and "#" give one "-", the "!" none, making "a-b".
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += l;
    } else {
      gap = true;
    }
  }
  return out;
}

}  // namespace dsp::tamblo::library
