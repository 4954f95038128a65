/*
 * Holds the steps the drum commands have in common. Opening a kit is a chain in which each step
 * needs the one before: the model's text gives the state, the state gives the folder, and the
 * folder gives the manifest.
 */
#include "engine/commands/tamblo/shared.h"

#include <cmath>

#include "engine/commands/tamblo/numbers.h"
#include "engine/dsp/tamblo/kit/manifest_cache.h"
#include "engine/dsp/tamblo/resolve.h"

namespace commands::tamblo {

namespace tb = dsp::tamblo;

std::optional<std::string> pad_arg(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  const auto it = args.find("pad");
  if (it == args.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return std::to_string(it->get<int64_t>());
  return std::nullopt;
}

Json pad_values_json(const tb::PadValues& values, bool only_changed) {
  Json out = Json::object();
  for (size_t i = 0; i < tb::kPadRows; ++i) {
    const auto& row = tb::PAD_PARAMS[i];
    // The unrounded value is compared, so a row 0.001 off its default is kept even if it prints
    // like the default. NaN fails the comparison, so it is kept too and written as null.
    if (only_changed && std::abs(values[i] - row.def) <= 1e-9) continue;
    out[std::string(row.name)] = two_decimals(values[i]);
  }
  return out;
}

util::Result<Opened> open_kit(const model::Plugin& model) {
  Opened o;
  o.state = tb::state::State::parse(model.state);
  const auto dir = tb::resolve_dir(o.state);
  if (!dir) return util::err(kNoKitLoaded);
  o.dir = *dir;
  auto kit = tb::kit::manifest(o.dir);
  if (!kit) return util::err(kit.error());
  // Opened shares ownership of the manifest, so the kit stays valid as long as the caller holds
  // the result.
  o.kit = std::move(*kit);
  return o;
}

}  // namespace commands::tamblo
