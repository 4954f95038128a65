#include "engine/fx_presets/user_preset.h"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/util/json_text.h"

namespace fx_presets {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 7> kFields = {"name",   "type",   "category", "about",
                                                     "tags",   "params", "state"};

std::string kind_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::string: return fmt::format("string \"{}\"", v.get<std::string>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return fmt::format("floating point `{}`", v.get<double>());
  }
}

util::Error wrong(const json& v, std::string_view expected) {
  return util::err(fmt::format("invalid type: {}, expected {}", kind_name(v), expected));
}

// Fills field `index` of `p` from `v`; answers an error text when the value has the wrong kind.
std::optional<util::Error> put(UserPreset& p, size_t index, const json& v) {
  auto text = [&](std::string& out) -> std::optional<util::Error> {
    if (!v.is_string()) return wrong(v, "a string");
    out = v.get<std::string>();
    return std::nullopt;
  };
  switch (index) {
    case 0: return text(p.name);
    case 1: return text(p.type);
    case 2: return text(p.category);
    case 3: return text(p.about);
    case 4:
      if (!v.is_array()) return wrong(v, "a sequence");
      p.tags.clear();
      for (const json& t : v) {
        if (!t.is_string()) return wrong(t, "a string");
        p.tags.push_back(t.get<std::string>());
      }
      return std::nullopt;
    case 5:
      if (!v.is_object()) return wrong(v, "a map");
      p.params.clear();
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_number()) return wrong(it.value(), "f64");
        p.params[it.key()] = it.value().get<double>();
      }
      return std::nullopt;
    default:
      if (v.is_null()) {
        p.state.reset();
        return std::nullopt;
      }
      if (!v.is_string()) return wrong(v, "a string");
      p.state = v.get<std::string>();
      return std::nullopt;
  }
}

}  // namespace

std::string to_text(const UserPreset& p) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["name"] = p.name;
  o["type"] = p.type;
  o["category"] = p.category;
  o["about"] = p.about;
  o["tags"] = p.tags;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  for (const auto& [k, v] : p.params) params[k] = v;
  o["params"] = std::move(params);
  o["state"] = p.state ? nlohmann::ordered_json(*p.state) : nlohmann::ordered_json(nullptr);
  return util::pretty_json(o);
}

util::Result<UserPreset> from_text(std::string_view text) {
  std::optional<json> doc = util::parse_json(text);
  if (!doc) return util::err("the preset is not valid JSON");
  UserPreset p;
  std::array<bool, kFields.size()> seen{};
  if (doc->is_array()) {
    if (doc->size() > kFields.size()) return util::err("invalid length, expected struct UserPreset with 7 elements");
    for (size_t i = 0; i < doc->size(); ++i) {
      if (auto e = put(p, i, (*doc)[i])) return *e;
      seen[i] = true;
    }
  } else if (doc->is_object()) {
    for (auto it = doc->begin(); it != doc->end(); ++it) {
      for (size_t i = 0; i < kFields.size(); ++i) {
        if (it.key() != kFields[i]) continue;
        if (auto e = put(p, i, it.value())) return *e;
        seen[i] = true;
      }
    }
  } else {
    return util::err(fmt::format("invalid type: {}, expected struct UserPreset", kind_name(*doc)));
  }
  for (size_t i = 0; i < 2; ++i)
    if (!seen[i]) return util::err(fmt::format("missing field `{}`", kFields[i]));
  return p;
}

}  // namespace fx_presets
