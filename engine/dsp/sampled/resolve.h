#pragma once
// From a device state to the instrument folder it designates, and the state a new instance
// starts with. Both read the library from the disk on every call: never on the audio thread.
#include <filesystem>
#include <optional>
#include <string>

#include "engine/dsp/sampled/state.h"

namespace dsp::sampled {

// The state's "instrument" folder when it holds a regular instrument.json; else the instrument
// `library::find` finds below `root` for the state's id, or without an id for the last
// component of a non-empty "instrument" text when that is a normal name in valid UTF-8; else
// none. So a state keeps working when its instrument has moved within the library.
std::optional<std::filesystem::path> resolve_dir(const state::State& s, const std::filesystem::path& root);
// The same over the instruments root.
std::optional<std::filesystem::path> resolve_dir(const state::State& s);

// The state text naming the first instrument of the library below `root` by its folder (as
// UTF-8, invalid bytes replaced) and id, with no articulation; none for an empty library.
std::optional<std::string> default_state(const std::filesystem::path& root);
// The same over the instruments root.
std::optional<std::string> default_state();

}  // namespace dsp::sampled
