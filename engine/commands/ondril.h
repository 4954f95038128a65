#pragma once
// The Ondril synth's commands:
//   "synth_patch"        a patch edit (dsp::ondril::patch::apply's object); a "preset" string
//                        without a "category" key names a user preset first. Answers the patch
//                        description.
//   "synth_preset_save"  "name" (required), "category", "about", "tags": stores the current sound
//                        as a user preset of kind "ondril". Answers {"file", "saved"}.
// Both edit a copy of the model's parameter map and state and write them back together only
// when the whole command succeeds, so a refused command leaves the model as it was.
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace commands::ondril {

// Not mine unless the model's device id is exactly "ondril" and the command is one of the two.
Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

// "synth_patch".
Outcome patch_plugin(const Json& args, model::Plugin& model);

// "synth_preset_save".
Outcome preset_save(const Json& args, model::Plugin& model);

}  // namespace commands::ondril
