#pragma once
// The slicer's commands on its device model:
//   "pelkin"        cuts a recording into slices: a file ("source", optionally a "start" to
//                   "end" range of at most 120 s, which is rendered as a 24-bit WAV into the
//                   slicer folder and loaded into the source cache), or else the device's present
//                   recording. "slices" (1 to 48, default 16), "how" (notes, transients, grid),
//                   "grid" (beats) and "bpm". Answers {"cuts", "from"}.
//   "pelkin_slice"  edits, selects or removes the cuts named by "slice" (a number, "+n" or "all"):
//                   "gain_db", "tune", "reverse", "start_ms", "end_ms", "name", "select",
//                   "remove". Answers {"cuts"}.
// Both work on the model's state text and its `slice` parameter and change nothing when they
// fail. The audition answer tells the editor host which note to play for how long.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/outcome.h"
#include "engine/dsp/pelkin/state.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace commands::pelkin {

using commands::Json;
using commands::Outcome;

// Not mine unless the model's device id is exactly "pelkin" and the name is "pelkin" or
// "pelkin_slice".
Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

// A recording to cut: one or two channels at their rate, and the name it came by.
struct Recording {
  std::vector<std::vector<float>> channels;
  float rate = 0.0f;
  std::string name;
};

// The "start" to "end" range (at most 120 s) of the first two channels of `source`, named by
// the file's stem ("Audio" when it has none that is valid text). The path is handed to the
// decoder as given.
util::Result<Recording> file_audio(const std::string& source, const Json& args);

// One channel as it is; two as their mean over the shorter length.
std::vector<float> mono_of(const std::vector<std::vector<float>>& channels);

// Renders the recording, normalised to a 0.89 peak, as a 24-bit WAV named from its cleaned name
// and a new id in `folder` (created with its parents), then loads it into the source cache.
// Answers the file's path. An empty folder text is the working folder.
util::Result<std::string> write_source(const Recording& recording, const std::string& folder);
// The same in the slicer folder.
util::Result<std::string> write_source(const Recording& recording);

// The file name stem of a rendered recording: every character that is not a letter or digit
// and not "-" becomes "_", outer "_" removed.
std::string clean_stem(std::string_view name);

// Replaces the model's state text with the state's text.
void put_state(model::Plugin& model, const dsp::pelkin::State& state);

// The value under `key` when it is a JSON integer of 0 or more (as text gives it: no fraction,
// no exponent); none otherwise.
std::optional<uint64_t> whole_arg(const Json& args, std::string_view key);

// The note to audition and for how long.
struct Audition {
  uint8_t note = 0;
  double seconds = 0.0;
};

// {"note": n} plays the selected cut's length at min(n, 127); {"slice": k} plays pad k (note
// 36 + min(k, 91)) for cut k's length; lengths are clamped to 0.1 ... 4 s. None without cuts or
// without one of the two as an unsigned integer.
std::optional<Audition> audition_note(const model::Plugin& model, const Json& args);

// "pelkin" and "pelkin_slice" themselves.
Outcome cut(const Json& args, model::Plugin& model);
Outcome edit_slices(const Json& args, model::Plugin& model);

}  // namespace commands::pelkin
