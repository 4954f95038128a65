#pragma once
// The drum machine's (Tamblo's) commands, taken by name alone whatever the model's device:
//   "tamblo_kits"  the kit browser's listing (kits.h); it does not use the model.
//   "tamblo_mix"   the produced mix, raw mode and the kit bus settings (mix.h).
//   "tamblo_pad_set", "tamblo_mic_set", "tamblo_sample_assign"  the user's pad, mic and sample
//                  edits (edit.h); a sample's file is checked before anything else.
//   "tamblo_kit_load", "tamblo_kit_save", "tamblo_pack_install"  loading an installed kit,
//                  saving a user kit and starting a pack install (kit.h).
// Every other name, including ones that share the prefix, is not mine.
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace commands::tamblo {

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

}  // namespace commands::tamblo
