/*
 * Turns the JSON text of a community module into a Description, or into an error text at the first
 * rule it breaks. The JSON reader fills the private records DescRec and ParamRec through their
 * json_fields tables, and parse_description then checks their values and moves them over. The kind
 * is checked but not carried into the result. The Description is handed out only after the last
 * param has passed, so a caller gets no half-filled one.
 */
#include "clap-plugins/plugin/description.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "clap-plugins/params/table.h"
#include "engine/json/reader.h"

namespace plugin {

// The first character must be a letter from a to z, so "mix_2" passes while "2mix", "_mix" and an
// empty string do not.
bool is_snake_case(std::string_view s) {
  if (s.empty() || !(s[0] >= 'a' && s[0] <= 'z')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

namespace {

struct ParamRec {
  std::string name, unit, help;
  double min = 0, max = 0, def = 0;
};
inline auto json_fields(const ParamRec*) {
  return json::fields<ParamRec>("Param", json::required("name", &ParamRec::name), json::field("unit", &ParamRec::unit),
                                json::field("help", &ParamRec::help), json::required("min", &ParamRec::min),
                                json::required("max", &ParamRec::max), json::required("default", &ParamRec::def));
}

struct DescRec {
  std::string name;
  std::string about;
  std::string kind = "effect";
  std::vector<std::string> features;
  std::string vst3;
  std::vector<ParamRec> params;
};
inline auto json_fields(const DescRec*) {
  return json::fields<DescRec>("Description", json::required("name", &DescRec::name), json::field("about", &DescRec::about),
                               json::field("kind", &DescRec::kind), json::field("features", &DescRec::features),
                               json::field("vst3", &DescRec::vst3), json::required("params", &DescRec::params));
}

DescriptionResult fail(std::string e) { return {std::nullopt, std::move(e)}; }

}  // namespace

DescriptionResult parse_description(std::string_view text) {
  // Checked before the JSON reader sees the text, so the reader's work is bounded.
  if (text.size() > kMaxDescriptionBytes) return fail("the description is longer than 262144 bytes");
  auto rec = json::read<DescRec>(text);
  if (!rec) return fail(rec.error().text());
  DescRec& r = *rec;
  if (r.name.empty() || r.name.size() > 64) return fail("the name must be 1 to 64 bytes");
  if (r.kind != "effect") return fail("the kind '" + r.kind + "' is not 'effect'");
  if (r.params.empty() || r.params.size() > 256) return fail("a description has 1 to 256 params");
  Description d;
  d.name = std::move(r.name);
  d.about = std::move(r.about);
  d.features = std::move(r.features);
  d.vst3 = std::move(r.vst3);
  std::set<std::string> seen;
  std::map<uint32_t, std::string> ids;  // host id -> the name that has it
  for (auto& p : r.params) {
    if (!is_snake_case(p.name)) return fail("param '" + p.name + "' is not snake_case");
    if (!seen.insert(p.name).second) return fail("param '" + p.name + "' appears twice");
    // Hosts know parameters by a 31-bit hash of the name; two names with one id cannot both be.
    const uint32_t id = params::param_id(p.name);
    // On a clash emplace leaves the older entry alone, so it->second is the earlier name. Equal
    // names were refused above, so the two differ.
    if (auto [it, fresh] = ids.emplace(id, p.name); !fresh)
      return fail("params '" + it->second + "' and '" + p.name + "' have the same host id " + std::to_string(id));
    // This has to come before the order check: a comparison with NaN is false, so NaN would pass
    // as a good range.
    if (!std::isfinite(p.min) || !std::isfinite(p.max) || !std::isfinite(p.def))
      return fail("param '" + p.name + "': values must be finite");
    if (p.min > p.max) return fail("param '" + p.name + "': min is above max");
    // std::clamp needs min not above max, which the check above ensures. A default outside the
    // range is pulled in, not refused: min 0, max 1 and default 3 give 1. The name is moved only
    // here because the error texts above still use it.
    d.rows.push_back({std::move(p.name), std::move(p.unit), std::move(p.help), p.min, p.max, std::clamp(p.def, p.min, p.max)});
  }
  return {std::move(d), {}};
}

}  // namespace plugin
