#include "clap-plugins/plugin/description.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "clap-plugins/plugin/json_guard.h"

namespace plugin {

bool is_snake_case(std::string_view s) {
  if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

namespace {

DescriptionResult fail(std::string e) { return {std::nullopt, std::move(e)}; }

bool opt_string(const nlohmann::json& j, const char* key, std::string& out) {
  const auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

DescriptionResult parse_description(std::string_view text) {
  if (text.size() > kMaxDescriptionBytes) return fail("the description is longer than 262144 bytes");
  if (!json_depth_ok(text, 64)) return fail("the description nests too deeply");
  const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return fail("the description is not JSON");
  if (!j.is_object()) return fail("the description is not an object");
  Description d;
  const auto name = j.find("name");
  if (name == j.end() || !name->is_string()) return fail("missing field `name`");
  d.name = name->get<std::string>();
  if (d.name.empty() || d.name.size() > 64) return fail("the name must be 1 to 64 bytes");
  if (!opt_string(j, "about", d.about)) return fail("`about` must be text");
  if (!opt_string(j, "vst3", d.vst3)) return fail("`vst3` must be text");
  std::string kind = "effect";
  if (!opt_string(j, "kind", kind) || kind != "effect") return fail("`kind` must be 'effect'");
  if (const auto f = j.find("features"); f != j.end()) {
    if (!f->is_array()) return fail("`features` must be a list of texts");
    for (const auto& e : *f) {
      if (!e.is_string()) return fail("`features` must be a list of texts");
      d.features.push_back(e.get<std::string>());
    }
  }
  const auto ps = j.find("params");
  if (ps == j.end() || !ps->is_array()) return fail("missing field `params`");
  if (ps->empty() || ps->size() > 256) return fail("a description has 1 to 256 params");
  std::set<std::string> seen;
  for (const auto& p : *ps) {
    if (!p.is_object()) return fail("a param must be an object");
    dsp::CommunityDevice::Row r;
    const auto n = p.find("name");
    if (n == p.end() || !n->is_string()) return fail("missing field `name` in a param");
    r.name = n->get<std::string>();
    if (!is_snake_case(r.name)) return fail("param '" + r.name + "' is not snake_case");
    if (!seen.insert(r.name).second) return fail("param '" + r.name + "' appears twice");
    if (!opt_string(p, "unit", r.unit) || !opt_string(p, "help", r.help))
      return fail("param '" + r.name + "': unit and help must be text");
    for (const char* key : {"min", "max", "default"}) {
      const auto v = p.find(key);
      if (v == p.end() || !v->is_number()) return fail("param '" + r.name + "': missing field `" + key + "`");
    }
    r.min = p["min"].get<double>();
    r.max = p["max"].get<double>();
    r.def = p["default"].get<double>();
    if (!std::isfinite(r.min) || !std::isfinite(r.max) || !std::isfinite(r.def))
      return fail("param '" + r.name + "': values must be finite");
    if (r.min > r.max) return fail("param '" + r.name + "': min is above max");
    r.def = std::clamp(r.def, r.min, r.max);
    d.rows.push_back(std::move(r));
  }
  return {std::move(d), {}};
}

}  // namespace plugin
