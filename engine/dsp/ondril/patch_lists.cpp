// The word, tag and slot lists of the synth commands.
#include "engine/dsp/ondril/patch_lists.h"

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"

namespace dsp::ondril::patch {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<std::string> pick_words(std::string_view query) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() < kMaxQueryWords) {
    while (at < query.size() && is_space(query[at])) ++at;
    if (at == query.size()) break;
    const size_t start = at;
    while (at < query.size() && !is_space(query[at])) ++at;
    out.push_back(key(query.substr(start, at - start)));
  }
  return out;
}

std::vector<std::string> preset_tags(const nlohmann::json& tags) {
  std::vector<std::string> out;
  if (!tags.is_array()) return out;
  for (const nlohmann::json& t : tags)
    if (t.is_string()) out.push_back(t.get<std::string>());
  return out;
}

std::vector<uint32_t> slots_in_use(const ParamMap& map) {
  std::vector<uint32_t> out;
  for (const ModRow& m : mod_rows(map)) out.push_back(m.slot);
  return out;
}

}  // namespace dsp::ondril::patch
