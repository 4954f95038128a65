#pragma once
// The amp-capture device's commands:
//   "kavori_rigs"  the starting rigs and the user rigs (presets of kind "kavori"), optionally of
//                  one instrument: {folder, starting_rigs, user_rigs}
//   "kavori_save"  the current rig and knobs as a user rig: {file, save}
//   "kavori_load"  a NAM capture file, a cabinet switch after one, or a rig by name; replaces the
//                  state text and the knobs: {rig}, with {warning} when the rig's capture or
//                  learned model needs more of this machine's cores than it can count on live
//                  (it then plays in offline renders only) or was levelled from part of the
//                  phrase because it is too heavy to level over all of it
//   "kavori_set"   knob edits (numbers or texts such as "+3 dB"): {edits}
//   "kavori_ab"    the A/B switch: {edits}
// Every other name is not ours. Failures leave the model unchanged. Loading a capture renders
// the built-in phrase through it to level it, within a cost budget (kavori::levelling): seconds
// for a large capture, so panels send it as a request on a worker, never on the editor thread.
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/dsp/params.h"
#include "engine/kavori/rig.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace commands::kavori {

// A rig and the knob values that come with it (empty: every knob at its default).
struct LoadResult {
  ::kavori::Rig rig;
  dsp::ParamMap params;
  std::optional<std::string> levelling;  // a capture levelled from part of the phrase says so
  std::optional<double> share;           // its network's share of a core, when the load measured it
};

Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model);

Json rigs(const Json& args);
Outcome save(const Json& args, const model::Plugin& model);
util::Result<LoadResult> resolve_load(const Json& args, const model::Plugin& model);
// The knob edits of "kavori_set" or "kavori_ab".
util::Result<dsp::ParamMap> set_params(std::string_view name, const Json& args, const model::Plugin& model);

// The largest NAM file read.
inline constexpr size_t kMaxCaptureBytes = size_t(64) << 20;

}  // namespace commands::kavori
