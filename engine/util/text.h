#pragma once
// ASCII helpers used for ids and keys (device ids are ASCII words).
#include <string>
#include <string_view>
#include <vector>

namespace util {

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Every occurrence of `from` (not empty) replaced, left to right without overlaps.
inline std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t at; (at = text.find(from, pos)) != std::string_view::npos; pos = at + from.size()) {
    out.append(text.substr(pos, at - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

inline bool eq_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// The lines of a text split at "\n", each without the one "\r" that may end it; a final line
// end makes no empty last line ("a\r\nb\n" -> "a", "b"). Lines are otherwise kept as they are.
inline std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t cut = text.find('\n', at);
    std::string_view line = text.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    if (cut == std::string_view::npos) break;
    at = cut + 1;
  }
  return out;
}

}  // namespace util
