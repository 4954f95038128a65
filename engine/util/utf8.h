#pragma once
// Unicode text helpers over UTF-8 (ICU underneath): full case mapping, letter and digit
// classes, white space trimming, and checking or repairing UTF-8.
//
//   utf8::upper("straße") == "STRASSE"       // one character may become several
//   utf8::lower("İ") == "i̇"                  // root locale: i followed by U+0307
//   utf8::trim("\u3000 name\n") == "name"     // Unicode white space
//
// ASCII helpers for ids (ascii_lower, eq_ignore_ascii_case) are in engine/util/text.h.
#include <string>
#include <string_view>
#include <vector>

namespace utf8 {

// Full Unicode case mapping in the root locale. Invalid bytes become U+FFFD first.
std::string lower(std::string_view text);
std::string upper(std::string_view text);

// "Letter or digit" in the Unicode sense: the Alphabetic property or a numeric category
// (Nd, Nl, No).
bool is_alnum(char32_t c);
// The Alphabetic property.
bool is_alpha(char32_t c);
// The White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing Unicode white space (a view into `text`).
std::string_view trim(std::string_view text);

// The words of the text: the runs between Unicode white space, in order (views into `text`);
// leading, trailing and repeated white space make no empty words.
std::vector<std::string_view> split_white_space(std::string_view text);

bool valid_utf8(std::string_view bytes);
// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The code points of the text (invalid sequences as U+FFFD), and their encoding back.
std::u32string code_points(std::string_view text);
void append(std::string& out, char32_t c);

}  // namespace utf8
