/*
 * Sends each drum command to the function that carries it out, by exact comparison of the name.
 * Commands that need the model receive it by reference and change it themselves; the listing and
 * the pack install run without it.
 */
#include "engine/commands/tamblo/handler.h"

#include <string>

#include "engine/commands/tamblo/edit.h"
#include "engine/commands/tamblo/kit.h"
#include "engine/commands/tamblo/kits.h"
#include "engine/commands/tamblo/mix.h"

namespace commands::tamblo {

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model) {
  // The dispatcher hands the drum commands the empty track text.
  const std::string track;
  if (name == "tamblo_kits") return Outcome::ok(kits(args));
  if (name == "tamblo_mix") return mix(args, model, track);
  if (name == "tamblo_pad_set" || name == "tamblo_mic_set") return edit(name, args, model, track);
  if (name == "tamblo_sample_assign") {
    // edit does not check that the file decodes, so this must stay in front of it.
    if (auto e = check_sample_file(args)) return Outcome::fail(std::move(*e));
    return edit(name, args, model, track);
  }
  if (name == "tamblo_kit_load") return load_kit(args, model);
  if (name == "tamblo_kit_save") return save_kit(args, model);
  if (name == "tamblo_pack_install") return pack_install(args);
  return Outcome::not_mine();
}

}  // namespace commands::tamblo
