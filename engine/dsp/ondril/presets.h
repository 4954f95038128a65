#pragma once
// The baked wavetables that factory presets install as their user tables: one embedded JSON
// object whose keys ("Rivet_Gun": "_" where the name has a space) map to table records.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/ondril/user_table.h"

namespace dsp::ondril::presets {

using BakedMap = std::map<std::string, recipes::UserTable, std::less<>>;

// The map of a baked-table text; a text that does not parse gives an empty map.
BakedMap parse_baked(std::string_view text);

// A copy of the table stored under exactly `key`, or none. The embedded text is parsed once per
// process, on first use, and read without locks afterwards.
std::optional<recipes::UserTable> baked_table(std::string_view key);

}  // namespace dsp::ondril::presets
