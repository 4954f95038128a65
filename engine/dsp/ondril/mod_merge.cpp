// Merging named values into the Ondril device map, and the suggestions for a name no row has.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/names.h"

namespace dsp::ondril {

namespace {

constexpr size_t kMaxSuggestions = 24;

}  // namespace

std::vector<std::string_view> similar(std::string_view unknown) {
  std::vector<std::string_view> out = similar_by_key(unknown);
  // The stem search is a fallback, so it does not widen a list that already has key matches.
  if (out.empty()) {
    // Without an underscore, find answers npos and the whole name is the word.
    const std::string_view word = unknown.substr(0, unknown.find('_'));
    if (word.size() >= 3) out = similar_by_stem(word);
  }
  if (out.size() > kMaxSuggestions) out.resize(kMaxSuggestions);
  return out;
}

std::string no_parameter(std::string_view unknown) {
  const auto close = similar(unknown);
  if (close.empty())
    return fmt::format(
        "Ondril has no parameter '{}'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, "
        "mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)",
        unknown);
  return fmt::format("Ondril has no parameter '{}'. Close: {}", unknown, fmt::join(close, ", "));
}

std::optional<std::string> merge(ParamMap& map, const ParamMap& edits) {
  for (const auto& [name, in] : edits) {  // a ParamMap is ordered by name
    const auto row = index(name);
    if (!row) return no_parameter(name);
    // Tested before the clamp, which would pass NaN through and quietly turn an infinity into the
    // row's limit.
    if (!std::isfinite(in)) return fmt::format("{} must be a finite number", name);
    const ParamSpec& spec = PARAMS[*row];
    double v = std::clamp(in, spec.min, spec.max);
    const int k = kind(*row);
    if (k != 0) v = std::round(v);  // halves away from zero
    if (k == 3) {
      // A row's maximum may lie past its names: a modN_dst row reaches 255 but has 147 names, so
      // 200 is stored as 146.
      if (const auto names = enum_names(*row)) v = std::min(v, double(names->size()) - 1.0);
    }
    // Compared after clamping and rounding, so 12.4 for voices becomes 12, the default, and
    // removes the name.
    if (v == spec.def) {
      map.erase(name);
    } else {
      map.insert_or_assign(name, v);
    }
  }
  return std::nullopt;
}

}  // namespace dsp::ondril
