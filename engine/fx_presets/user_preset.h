#pragma once
// A user preset of one device kind, stored as one pretty-printed JSON file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "engine/json/reader.h"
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

// The record's keys: "name" and "type" must be present, the others default to empty; "state"
// takes null as none.
inline auto json_fields(const UserPreset*) {
  return json::fields<UserPreset>("UserPreset", json::required("name", &UserPreset::name),
                                  json::required("type", &UserPreset::type),
                                  json::field("category", &UserPreset::category),
                                  json::field("about", &UserPreset::about), json::field("tags", &UserPreset::tags),
                                  json::field("params", &UserPreset::params),
                                  json::field("state", &UserPreset::state));
}

// The preset's file text: pretty-printed, keys in field order.
std::string to_text(const UserPreset& p);

// Reads a preset file's text; the error names what is wrong and where.
util::Result<UserPreset> from_text(std::string_view text);

}  // namespace fx_presets
