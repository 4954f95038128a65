#pragma once
// The chord device's commands:
//   "lumare_set"       edits the model's parameters and state from readable arguments (a set
//                      name, a key such as "A minor", voicing and playing words, custom chords)
//                      and answers the device description.
//   audition           the handler of the panel's "lumare_audition", which the editor host calls
//                      with the running instance's audition link: a slot, a chord or a timed
//                      progression as cues; never reached through the dispatcher.
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/dsp/params.h"
#include "engine/lumare/proc/link.h"
#include "engine/lumare/state.h"
#include "engine/lumare/theory.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace commands::lumare {

// Not mine unless the model's device id is exactly "lumare" and the name exactly "lumare_set".
Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

// Applies the arguments in their fixed order and stops at the first error. Parameters written
// before an error stay written (callers edit a copy of the model).
std::optional<std::string> apply_set(const Json& args, dsp::ParamMap& map, ::lumare::State& state);

// None when the arguments are no object or the entry is missing, no string or blank; else the
// parsed key or the key parser's error.
util::Result<std::optional<::lumare::theory::Key>> key_arg(const Json& args, std::string_view name);

// A voicing index 0..7 ("producer" .. "quartal"; "Drop 2" and "drop-2" read as drop2).
util::Result<int> style_arg(std::string_view text);

// Sends the cues of one audition request and answers what it plays.
Outcome audition(::lumare::proc::Link& link, const model::Plugin& model, const Json& args);

// The most elements of an audition's "chords" list that are read.
inline constexpr size_t kMaxAuditionChords = 256;

}  // namespace commands::lumare
