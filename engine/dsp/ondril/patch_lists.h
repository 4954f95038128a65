#pragma once
// Small lists the patch edits build from their arguments and the patch: the words of a preset
// pick and the modulation slots in use. Main-thread helpers. (The tags of a saved preset are
// read by the commands' shared preset saving.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"

namespace dsp::ondril::patch {

// The query's words (split at white space), each reduced to its matching key (`key`:
// lower-cased ASCII letters and digits), in order; at most `presets::kMaxQueryWords`.
std::vector<std::string> pick_words(std::string_view query);

// The 0-based numbers of the active modulation slots, in slot order.
std::vector<uint32_t> slots_in_use(const ParamMap& map);

}  // namespace dsp::ondril::patch
