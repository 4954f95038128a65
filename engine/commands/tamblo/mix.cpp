/*
 * Applies a mix choice, the raw switch and bus values to the drum state and parameter map, then
 * answers with what is now in effect. The order matters: bus values are converted against the Base
 * that the new mix and raw setting give, so those two are handled first. An argument of the wrong
 * JSON type is passed over like an absent one, and a call without arguments still returns the full
 * answer.
 */
#include "engine/commands/tamblo/mix.h"

#include <optional>

#include "engine/commands/tamblo/lists.h"
#include "engine/commands/tamblo/shared.h"
#include "engine/commands/tamblo/value.h"
#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/params.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace commands::tamblo {

namespace tb = dsp::tamblo;

namespace {

std::string joined_names(const std::vector<tb::kit::MixDef>& mixes) {
  std::string out;
  for (const auto& m : mixes) {
    if (!out.empty()) out += ", ";
    out += m.name;
  }
  return out;
}

std::string bus_names() {
  std::string out;
  for (const auto& row : tb::KIT_PARAMS) {
    if (!out.empty()) out += ", ";
    out += row.name;
  }
  return out;
}

// The match is exact, including letter case, unlike the match on mix names.
std::optional<size_t> kit_row_named(std::string_view name) {
  for (size_t i = 0; i < tb::kKitRows; ++i)
    if (tb::KIT_PARAMS[i].name == name) return i;
  return std::nullopt;
}

}  // namespace

Outcome mix(const Json& args, model::Plugin& model, const std::string& track) {
  auto opened = open_kit(model);
  if (!opened) return Outcome::fail(opened.error());
  // This is the state decoded from the model's text, so edits to it reach the model only through
  // the encode at the end.
  tb::state::State& state = opened->state;
  const tb::kit::Manifest& kit = *opened->kit;

  if (args.is_object()) {
    if (const auto it = args.find("mix"); it != args.end() && it->is_string()) {
      const std::string& given = it->get_ref<const std::string&>();
      // Without this check a kit with no mixes would fail below with an empty list of names.
      if (kit.mixes.empty()) return Outcome::fail(kit.name + " has no mixes");
      const std::string_view wanted = utf8::trim(given);
      const tb::kit::MixDef* chosen = nullptr;
      // The first match wins, and the name stored afterwards is the kit's own spelling rather than
      // the caller's.
      for (const auto& m : kit.mixes)
        if (util::eq_ignore_ascii_case(m.name, wanted)) {
          chosen = &m;
          break;
        }
      if (!chosen)
        return Outcome::fail(kit.name + " has no mix '" + given + "'. Mixes: " + joined_names(kit.mixes));
      // The kit's first mix is what no stored name selects.
      if (chosen->name == kit.mixes.front().name)
        state.mix.reset();
      else
        state.mix = chosen->name;
    }
    if (const auto it = args.find("raw"); it != args.end() && it->is_boolean()) state.raw = it->get<bool>();
    if (const auto it = args.find("bus"); it != args.end() && it->is_object()) {
      // Built after the mix and raw edits above; an earlier Base would convert the bus values
      // against the old mix.
      const tb::Base base = tb::base(state, kit);
      for (const auto& [key, value] : it->items()) {
        const auto row = kit_row_named(key);
        if (!row) return Outcome::fail("the kit bus has no '" + key + "'. Bus: " + bus_names());
        // A relative text counts from the value now in effect: with a row playing at -3, "+2"
        // gives -1. user_for then turns that -1 into the entry the parameter map stores.
        const auto v = value_of(value, key, base.param(model.params, *row));
        if (!v) return Outcome::fail(v.error());
        model.params.insert_or_assign(key, base.user_for(*row, *v));
      }
    }
  }

  model.state = state.encode();
  // The Base inside the bus branch exists only when a bus was given, so the answer builds its own
  // from the final state.
  const tb::Base base = tb::base(state, kit);
  return Outcome::ok(Json{{"track", track},
                          {"mix", base.mix ? Json(*base.mix) : Json(nullptr)},
                          {"raw", base.raw},
                          {"mixes", mix_list(kit)},
                          {"kit_settings", kit_settings(base, model.params)}});
}

}  // namespace commands::tamblo
