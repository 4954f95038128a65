#pragma once
// A user preset of one device kind, stored as one pretty-printed JSON file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/util/result.h"

namespace fx_presets {

struct UserPreset {
  std::string name;
  std::string type;  // the device kind, e.g. "zorvik", "kavori", "ondril"
  std::string category;
  std::string about;
  std::vector<std::string> tags;
  dsp::ParamMap params;
  std::optional<std::string> state;

  bool operator==(const UserPreset&) const = default;
};

// The preset's file text: a pretty-printed object with the seven keys in field order.
std::string to_text(const UserPreset& p);

// Reads a preset file's text: an object with the seven keys (or an array of the values in field
// order); "name" and "type" are required, the rest default to empty, and "state" may be null.
util::Result<UserPreset> from_text(std::string_view text);

}  // namespace fx_presets
