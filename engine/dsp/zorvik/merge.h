#pragma once
// The checked merge of a name-to-value map into the Zorvik parameter map, with the suggestions
// for a mistyped name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"

namespace dsp::zorvik {

// Checks and writes every entry of `src` into `dst` in ascending name order: an unknown name or
// a value that is not finite fails; values are clamped to the row's range and rounded for every
// kind but continuous. Nothing on success, else the error text. The merge stops at the first
// failure and the entries stored before it stay in `dst`.
std::optional<std::string> merge(ParamMap& dst, const ParamMap& src);

// The rows a mistyped name may mean, in table order: rows whose name without '_' contains the
// name's key; when none does, rows beginning with the name's first word (the per-step rows left
// out).
std::vector<std::string_view> similar(std::string_view name);

}  // namespace dsp::zorvik
