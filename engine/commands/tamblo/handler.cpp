#include "engine/commands/tamblo/handler.h"

#include <string>

#include "engine/commands/tamblo/kits.h"
#include "engine/commands/tamblo/mix.h"

namespace commands::tamblo {

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  // The dispatcher hands the drum commands the empty track text.
  const std::string track;
  if (name == "tamblo_kits") return Outcome::ok(kits(args));
  if (name == "tamblo_mix") return mix(args, model, track);
  return Outcome::not_mine();
}

}  // namespace commands::tamblo
