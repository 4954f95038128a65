#pragma once
// Unicode text helpers for what users type and what panels show: full case mapping (one
// character may become several, as ß becomes SS) and trimming of Unicode white space. ICU does
// the mapping; texts are UTF-8 in and out, invalid sequences pass through as U+FFFD.
#include <string>
#include <string_view>

namespace util {

std::string uni_upper(std::string_view text);
std::string uni_lower(std::string_view text);
// `text` without the Unicode white space (the White_Space property) at both ends.
std::string_view uni_trim(std::string_view text);

}  // namespace util
