#pragma once
// Small lists the synth commands build from their arguments and the patch: the words of a
// preset pick, the tags of a saved preset and the modulation slots in use. Main-thread helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/dsp/params.h"

namespace dsp::ondril::patch {

// The query's words (split at white space), each reduced to its matching key (`key`:
// lower-cased ASCII letters and digits), in order; at most `presets::kMaxQueryWords`.
std::vector<std::string> pick_words(std::string_view query);

// The string elements of a "tags" array, in order; other elements are skipped, and anything
// but an array gives no tags.
std::vector<std::string> preset_tags(const nlohmann::json& tags);

// The 0-based numbers of the active modulation slots, in slot order.
std::vector<uint32_t> slots_in_use(const ParamMap& map);

}  // namespace dsp::ondril::patch
