/*
 * Builds the name lists and near-match suggestions used when a typed name has to be resolved or
 * refused. Matching runs on keys rather than display text, and the results are either indices into
 * the caller's list or views of names, so nothing here copies characters into its results. The
 * wavetable helpers at the end turn slot numbers into names.
 */
#include "engine/dsp/ondril/names.h"

#include <algorithm>
#include <string>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/tables.h"

namespace dsp::ondril {

namespace {

std::string_view first_word(std::string_view s) { return s.substr(0, s.find('_')); }

}  // namespace

std::vector<uint32_t> partial_matches(std::span<const std::string_view> names, std::string_view typed) {
  std::vector<uint32_t> out;
  const std::string k = key(typed);
  // An empty string is found at position 0 of every name, so without this exit all of them would
  // match.
  if (k.empty()) return out;
  for (uint32_t i = 0; i < names.size(); ++i)
    if (key(names[i]).find(k) != std::string::npos) out.push_back(i);
  return out;
}

std::vector<std::string_view> names_of(std::span<const std::string_view> names, std::span<const uint32_t> indices) {
  std::vector<std::string_view> out;
  out.reserve(indices.size());
  for (uint32_t i : indices) {
    if (i >= names.size()) common::broken_invariant("a choice index past its name list");
    out.push_back(names[i]);
  }
  return out;
}

std::vector<std::string_view> dest_names() {
  std::vector<std::string_view> out;
  out.reserve(dests().size() + 1);
  // "none" takes index 0, so the destination at position i of dests() has the value i + 1.
  out.push_back("none");
  for (uint32_t r : dests()) out.push_back(PARAMS[r].name);
  return out;
}

std::vector<std::string_view> similar_by_key(std::string_view unknown) {
  std::vector<std::string_view> out;
  const std::string k = key(unknown);
  if (k.empty()) return out;
  for (const ParamSpec& p : PARAMS)
    if (key(p.name).find(k) != std::string::npos) out.push_back(p.name);
  return out;
}

std::vector<std::string_view> similar_by_stem(std::string_view stem) {
  std::vector<std::string_view> out;
  const std::string_view word = first_word(stem);
  for (const ParamSpec& p : PARAMS) {
    const std::string_view n = p.name;
    // Comparing the first words stops a stem from running into a longer word: "osc" begins
    // "osc1_level", but "osc1" is not "osc", so that name is left out.
    if (n.starts_with(stem) && first_word(n) == word && n.find("_s1") == std::string_view::npos) out.push_back(n);
  }
  return out;
}

namespace tables {

std::string_view slot_name(uint32_t slot) {
  const auto all = names();
  // The clamp relies on a list with at least one name, since size() - 1 would wrap around on an
  // empty one.
  return all[std::min<size_t>(slot, all.size() - 1)];
}

std::vector<std::string_view> names(uint32_t first, uint32_t last) {
  std::vector<std::string_view> out;
  for (uint32_t s = first; s < last; ++s) out.push_back(slot_name(s));
  return out;
}

}  // namespace tables

}  // namespace dsp::ondril
