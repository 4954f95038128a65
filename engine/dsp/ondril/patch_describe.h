#pragma once
// The description of an Ondril patch: what sounds, in a few lines a person reads at a glance,
// with the active modulation slots as records. It answers every successful patch edit.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dsp/params.h"

namespace dsp::ondril::patch {

// {"free_mod_slots", "mods", "preset", "summary"}: the number of unused modulation slots, one
// record per active slot (patch_lines.h), the preset name or null, and the summary lines
// joined by line feeds (none at the end). Lines of parts that are off or unused are left out.
// Never fails; a main-thread function that allocates freely.
nlohmann::json describe(const ParamMap& map, std::optional<std::string_view> preset);

}  // namespace dsp::ondril::patch
