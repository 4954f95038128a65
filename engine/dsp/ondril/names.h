#pragma once
// The pieces behind the synth's choice names and name suggestions, and the wavetable slot names
// by slot.
// Main-thread helpers: they build lists.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dsp::ondril {

// The indices of the names whose matching key (`key`) contains the typed text's key, in list
// order; an empty typed key matches nothing.
std::vector<uint32_t> partial_matches(std::span<const std::string_view> names, std::string_view typed);

// The names at the given indices, in the indices' order.
std::vector<std::string_view> names_of(std::span<const std::string_view> names, std::span<const uint32_t> indices);

// The value names of a slot destination row: "none", then every destination row's name in
// destination order.
std::vector<std::string_view> dest_names();

// Suggestions for a parameter name no row has, each over every row name in table order.
// First pass: the names whose key contains the unknown name's key (none for an empty key).
std::vector<std::string_view> similar_by_key(std::string_view unknown);
// Second pass: the names that begin with `stem`, whose text before the first "_" equals the
// stem's (all of either when it has none), and that do not contain "_s1" (which keeps the
// sixteen LFO step rows out).
std::vector<std::string_view> similar_by_stem(std::string_view stem);

namespace tables {

// The display name of a wavetable slot (`names`); a slot above 162 is named like slot 162.
std::string_view slot_name(uint32_t slot);
// The names of slots first .. last - 1.
std::vector<std::string_view> names(uint32_t first, uint32_t last);

}  // namespace tables

}  // namespace dsp::ondril
