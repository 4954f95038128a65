#pragma once
// Patch edits on the Ondril device parameter map: load a factory preset (by name, category or
// both) or the init patch, set parameters by number or name, rewrite the modulation matrix and
// reorder the effect rack. Main-thread (or panel worker) operations on a copy of the model.
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/params.h"
#include "engine/util/result.h"

namespace dsp::ondril::patch {

// The preset the edit's "preset" and "category" choose, null for none, or the error text.
util::Result<const presets::Preset*> pick_preset(const nlohmann::json& args);

// Carries out the whole edit on `map` (see the edit keys in patch_edit.cpp) and answers the
// factory preset it loaded, or null. Stops at the first failure and answers its text; what
// earlier steps wrote stays in the map, so a caller that must not keep a half-applied edit
// works on a copy and commits it only on success.
util::Result<const presets::Preset*> apply(ParamMap& map, const nlohmann::json& args);

// Writes one row through the parameter merge (clamped, rounded, removed at its default); a
// refused value (not finite) is dropped.
void set(ParamMap& map, uint32_t row, double value);

// Adds, changes or clears the modulation slot of the source-destination pair; answers the
// 1-based slot written or cleared, 0 when there was nothing to clear, or the error text.
// Every check comes before the first write, so a refused edit changes nothing.
util::Result<uint32_t> set_mod(ParamMap& map, std::string_view source, std::string_view destination,
                               std::optional<std::string_view> via, double amount);

}  // namespace dsp::ondril::patch
