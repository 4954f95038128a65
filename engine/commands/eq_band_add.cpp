/*
 * Builds a band configuration from JSON arguments and places it in an EQ's parameter map. The
 * small readers each fill one field, with a default when the argument is missing, and hand back an
 * error text or nothing; the first error ends the command. The complete configuration is then
 * added to a copy of the map, which replaces the caller's map only if a band could be added.
 */
#include "engine/commands/eq_band_add.h"

#include <fmt/format.h>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/layout.h"

namespace commands {

namespace {

using dsp::eq::BandType;
using dsp::eq::Place;

// A key holding null counts as not given, so a caller may send null to ask for the default.
const nlohmann::json* arg(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

// An optional number: absent or null gives the fallback.
std::optional<std::string> number(const nlohmann::json& args, const char* key, double fallback, double& out) {
  out = fallback;
  const nlohmann::json* v = arg(args, key);
  if (!v) return std::nullopt;
  // Text is refused even when it looks numeric: "3" in quotes is an error, 3 is not.
  if (!v->is_number()) return fmt::format("'{}' must be a number", key);
  out = v->get<double>();
  return std::nullopt;
}

template <class T, size_t N>
std::string listed(const T (&all)[N]) {
  std::string s;
  for (size_t i = 0; i < N; ++i) {
    if (i) s += ", ";
    s += all[i].name();
  }
  return s;
}

// A number goes through from_f and is never reported as an error here; a name has to be known to
// from_name. kAll serves only the error text, so a new band type must be added to it by hand to be
// listed.
std::optional<std::string> read_type(const nlohmann::json& args, BandType& out) {
  static constexpr BandType kAll[] = {BandType::bell,     BandType::low_shelf, BandType::high_shelf,
                                      BandType::low_cut,  BandType::high_cut,  BandType::notch,
                                      BandType::band_pass, BandType::tilt};
  out = BandType::bell;
  const nlohmann::json* v = arg(args, "type");
  if (!v) return std::nullopt;
  if (v->is_number()) {
    out = BandType::from_f(v->get<double>());
    return std::nullopt;
  }
  if (!v->is_string()) return "'type' must be a name";
  const std::string name = v->get<std::string>();
  if (auto t = BandType::from_name(name)) {
    out = *t;
    return std::nullopt;
  }
  return "unknown band type '" + name + "'. Use one of: " + listed(kAll);
}

// Follows the same rules as read_type: a number is converted, a name is looked up, and kAll only
// feeds the error message.
std::optional<std::string> read_place(const nlohmann::json& args, Place& out) {
  static constexpr Place kAll[] = {Place::stereo, Place::left, Place::right, Place::mid, Place::side};
  out = Place::stereo;
  const nlohmann::json* v = arg(args, "place");
  if (!v) return std::nullopt;
  if (v->is_number()) {
    out = Place::from_f(v->get<double>());
    return std::nullopt;
  }
  if (!v->is_string()) return "'place' must be a name";
  const std::string name = v->get<std::string>();
  if (auto p = Place::from_name(name)) {
    out = *p;
    return std::nullopt;
  }
  return "unknown placement '" + name + "'. Use one of: " + listed(kAll);
}

EqAnswer fail(std::string text) { return {nullptr, std::move(text)}; }

}  // namespace

EqAnswer eq_band_add(dsp::ParamMap& params, const nlohmann::json& args) {
  dsp::eq::BandCfg cfg;
  if (auto e = read_type(args, cfg.type)) return fail(*e);
  if (auto e = read_place(args, cfg.place)) return fail(*e);
  const nlohmann::json* freq = arg(args, "freq");
  if (!freq) return fail("missing 'freq'");
  if (!freq->is_number()) return fail("'freq' must be a number");
  cfg.freq = freq->get<double>();
  if (auto e = number(args, "gain", 0.0, cfg.gain)) return fail(*e);
  // The fallback Q depends on the band type, so read_type has to run before this line.
  if (auto e = number(args, "q", cfg.type.default_q(), cfg.q)) return fail(*e);
  if (auto e = number(args, "slope", 12.0, cfg.slope)) return fail(*e);
  if (auto e = number(args, "dyn_thresh", -30.0, cfg.dyn_thresh)) return fail(*e);
  if (auto e = number(args, "dyn_range", 0.0, cfg.dyn_range)) return fail(*e);
  cfg.on = true;
  cfg.bypass = false;

  // The band is added to a copy, so that a refused command leaves the model as it was (not even
  // migrated to the 24-band layout).
  dsp::ParamMap work = params;
  // add_band may change `work` even when it then reports an error; that copy is simply dropped.
  const dsp::eq::Pick pick = dsp::eq::add_band(work, cfg);
  if (!pick.ok()) return fail(pick.error);
  params = std::move(work);
  // For band 3 the answer is {"band": 3, "prefix": "b3"}.
  return {nlohmann::json{{"band", pick.value}, {"prefix", fmt::format("b{}", pick.value)}}, std::nullopt};
}

}  // namespace commands
