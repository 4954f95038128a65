#include "engine/analysis/parse_note.h"

#include <charconv>
#include <cstdint>

#include "engine/util/decimal.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace analysis {

namespace {

int pitch_class(std::string_view name) {
  static constexpr struct {
    std::string_view name;
    int pc;
  } kNames[] = {{"c", 0},  {"c#", 1}, {"db", 1}, {"d", 2},  {"d#", 3}, {"eb", 3},  {"e", 4},
                {"f", 5},  {"f#", 6}, {"gb", 6}, {"g", 7},  {"g#", 8}, {"ab", 8},  {"a", 9},
                {"a#", 10}, {"bb", 10}, {"b", 11}};
  for (const auto& n : kNames)
    if (util::eq_ignore_ascii_case(n.name, name)) return n.pc;
  return -1;
}

// A signed decimal 32-bit integer: optional sign, at least one digit, nothing else.
std::optional<int32_t> read_i32(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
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
  size_t split = t.find_first_of("-0123456789");
  if (split == std::string_view::npos) return std::nullopt;
  int pc = pitch_class(utf8::trim(t.substr(0, split)));
  if (pc < 0) return std::nullopt;
  auto octave = read_i32(t.substr(split));
  if (!octave) return std::nullopt;
  return float(12.0 * double(*octave) + pc + 12);
}

}  // namespace analysis
