/*
 * Searches a fixed table from start to end. The whole trimmed text has to match, so "c4" finds
 * nothing, and enharmonic names have a row each: "C#" and "db" both give 1.
 */
#include "engine/analysis/key_index.h"

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace analysis {

std::optional<int> key_index(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    int pc;
  } kNames[] = {{"c", 0},  {"c#", 1}, {"db", 1}, {"d", 2},  {"d#", 3}, {"eb", 3},   {"e", 4},
                {"f", 5},  {"f#", 6}, {"gb", 6}, {"g", 7},  {"g#", 8}, {"ab", 8},   {"a", 9},
                {"a#", 10}, {"bb", 10}, {"b", 11}};
  const std::string_view t = utf8::trim(text);
  for (const auto& n : kNames)
    if (util::eq_ignore_ascii_case(n.name, t)) return n.pc;
  return std::nullopt;
}

}  // namespace analysis
