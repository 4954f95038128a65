#pragma once
// How a pad or mic edit becomes stored overrides in the drum state: values are taken relative
// to what the pad or mic plays now and stored against the kit's own value, so that setting the
// kit's value back removes the override.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/dsp/tamblo/base.h"
#include "engine/dsp/tamblo/state/state.h"
#include "engine/util/result.h"

namespace commands::tamblo {

// The pad row's present value: the kit's (`Base::pad`) with the user's overrides applied.
double present_pad(const dsp::tamblo::state::State& state, const dsp::tamblo::Base& base, uint8_t note,
                   size_t row);

// Reads one "set" entry: the JSON value, the key as given, its row and the present value.
using ReadValue = std::function<util::Result<double>(const Json& value, std::string_view key, size_t row,
                                                     double present)>;

// One pad's edit: with `reset`, every override of the pad removed first; then each key of the
// "set" object in key order resolved with `state::field` (a key naming no row fails with "pads
// have no control '{key}'. Controls: {the 39 row names joined by ", "}"), its value read
// against the present value and stored with `State::set_pad_on` against the kit's value. A
// failure may leave earlier keys stored in `state`; callers drop the copy they edited.
std::optional<std::string> edit_pad(dsp::tamblo::state::State& state, const dsp::tamblo::Base& base, uint8_t note,
                                    const Json& set, bool reset, const ReadValue& read);

// One mic's edit from the command's arguments: "level_db" and "pan" when numbers, "mute" when
// a boolean (stored 1 or 0); values of other types are ignored. Each is stored with
// `State::set_mic_on` against the mic's value in `base`.
void edit_mic(dsp::tamblo::state::State& state, const dsp::tamblo::Base& base, const std::string& mic,
              const Json& args);

// The 39 pad row names joined by ", ".
std::string pad_row_names();

}  // namespace commands::tamblo
