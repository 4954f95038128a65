#pragma once
// The drum commands that edit the user's layer on top of the kit, all stored in the drum state
// text (never in the kit folder):
//   "tamblo_pad_set"        "pads" and "pad" name pads; "set" (setting -> value) and "reset"
//                           shape them. Answers "track" and "pads": [{"note", "pad", "shaped"}].
//   "tamblo_mic_set"        "mic" ("all", a name or the start of one) with "level_db", "pan"
//                           (numbers) and "mute" (boolean). Answers "track" and "mics".
//   "tamblo_sample_assign"  puts an audio file on a pad ("pad", "file", "mode", "layer", "vel",
//                           "mic", "name") or takes the pad's user samples away ("remove").
//                           Answers "track", "pad", "note" and "layers".
// The state text is written only when the whole command succeeds.
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace commands::tamblo {

Outcome edit(std::string_view name, const Json& args, model::Plugin& model, const std::string& track);

// The check "tamblo_sample_assign" passes before it is carried out: unless "remove" is true, the
// "file" ("~/" expanded) must be a regular file that decodes as audio; the decoded audio is
// dropped. Fails with "missing 'file'", "cannot use {path}: not a regular file" (so that a pipe
// or a device never blocks the caller) or "cannot use {path}: {decoder's text}".
std::optional<std::string> check_sample_file(const Json& args);

}  // namespace commands::tamblo
