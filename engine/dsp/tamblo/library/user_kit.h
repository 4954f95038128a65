#pragma once
// Saving what a drum machine plays as a user kit: every sample of the effective kit converted to
// a 48 kHz 24-bit FLAC file in a new kit folder below the library's "user" folder, with a fresh
// kit.json. Built in "user/.saving-<slug>" and moved into place only once complete, so a failure
// leaves an earlier user kit of the same slug as it was.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/state/state.h"
#include "engine/util/result.h"

namespace dsp::tamblo::library {

// Writes a 24-bit FLAC file of at most the first two channels (each at least as long as the
// first; one empty channel when none is given). Samples are clamped to -1..1 (NaN read as 0),
// scaled by 8388608, truncated and clamped to -8388608..8388607, so 1.0 becomes 8388607. Answers
// none, the system's text when the parent folder cannot be made, "cannot write {path}: {reason}"
// or "FLAC encoding failed: {reason}".
std::optional<std::string> write_flac24(const std::filesystem::path& path,
                                        const std::vector<std::vector<float>>& channels, unsigned rate);

// Saves the state's kit under `name` (and `category`, lower-cased, else the source kit's) as
// root/user/<slug of name>, replacing a kit of the same slug, and answers its folder. Of an
// earlier folder of that slug only the files a save writes are replaced (its kit.json, its
// licence copies and the samples of a save's names its kit.json names); every other file in it
// stays where it was, and the new samples take names none of those has. Each pad
// keeps its settings with the state's overrides on top; the mic mix is the kit's with the state's
// mic overrides on top. All files of one round robin lose the same lead-in, so close and room
// recordings of a hit stay aligned.
util::Result<std::filesystem::path> save_user_kit(const std::filesystem::path& root, const state::State& state,
                                                  std::string_view name, std::optional<std::string_view> category);

}  // namespace dsp::tamblo::library
