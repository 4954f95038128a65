/*
 * Tries the text as a plain number first and then as a note name, whose letters go to key_index
 * and whose remainder goes to read_i32. If either part fails there is no result.
 */
#include "engine/analysis/parse_note.h"

#include <charconv>
#include <cstdint>

#include "engine/analysis/key_index.h"
#include "engine/util/decimal.h"
#include "engine/util/utf8.h"

namespace analysis {

namespace {

// A signed decimal 32-bit integer: optional sign, at least one digit, nothing else.
std::optional<int32_t> read_i32(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  int32_t v = 0;
  auto [p, ec] = std::from_chars(first, t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<float> parse_note(std::string_view text) {
  std::string_view t = utf8::trim(text);
  if (auto v = util::read_f32(t)) return v;
  // A '+' does not split the text: "C+4" leaves "C+" as the name and is refused.
  size_t split = t.find_first_of("-0123456789");
  if (split == std::string_view::npos) return std::nullopt;
  const std::optional<int> pc = key_index(t.substr(0, split));
  if (!pc) return std::nullopt;
  auto octave = read_i32(t.substr(split));
  if (!octave) return std::nullopt;
  return float(12.0 * double(*octave) + *pc + 12);
}

}  // namespace analysis
