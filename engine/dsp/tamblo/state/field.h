#pragma once
// Pad setting keys: the names and aliases kit.json, mixes and commands use for a pad's settings
// ("gain", "lpf", "round_robin", or a row name in any letter case) turned into a pad row.
#include <cstddef>
#include <optional>
#include <string_view>

namespace dsp::tamblo::state {

// The pad row `key` names: trimmed, lower-cased, an alias replaced by its row name, then looked
// up by exact equality among the 39 pad row names; none when nothing matches.
std::optional<size_t> field(std::string_view key);

// Every alias with the row name it stands for.
struct Alias {
  std::string_view alias;
  std::string_view row;
};
extern const Alias kPadAliases[];
extern const size_t kPadAliasCount;

}  // namespace dsp::tamblo::state
