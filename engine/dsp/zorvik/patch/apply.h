#pragma once
// The Zorvik patch edit: one JSON object of requests applied to a parameter map in a fixed
// order: load a factory preset (by name, or by category and a search text), or reset to the
// defaults; fill every missing row; set parameters by value or name; add modulation routes;
// replace the step pattern. Entries of another type than expected are ignored as if absent.
#include <nlohmann/json.hpp>

#include "engine/dsp/params.h"
#include "engine/dsp/zorvik/presets.h"
#include "engine/util/result.h"

namespace dsp::zorvik::patch {

// The value a "params" entry stands for: a number (for slope, sub_octave and the footage rows
// the whole number read among the row's value names: 24 -> slope 3, 8 -> footage 2), a boolean
// (1 or 0) or a text read for the row; anything else fails.
util::Result<double> json_value(std::string_view name, const nlohmann::json& value);

// Applies `edits` to `params` in place and answers the factory preset loaded, or null. The first
// failure returns its text at once, keeping what the earlier steps changed (callers that must
// not keep half an edit work on a copy).
util::Result<const presets::Preset*> apply(ParamMap& params, const nlohmann::json& edits);

}  // namespace dsp::zorvik::patch
