#pragma once
// The analog synth's (Zorvik's) commands:
//   "zorvik_patch"        the analog synth's patch edit; a "preset" string without a "category"
//                         key names a user preset first. Answers the analog patch description.
//   "zorvik_preset_save"  as "synth_preset_save": stores only the parameters that differ from
//                         their defaults and no state text; answers {"file", "saved", "type"}.
// Both edit a copy of the model's parameter map and state and write them back together only
// when the whole command succeeds.
//
// The handler reaches the analog synth through `Synth`, the few operations of its device module
// it needs, so that it can be driven with a stand-in synth.
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/dsp/params.h"
#include "engine/model/plugin.h"
#include "engine/util/result.h"

namespace commands::zorvik {

struct Synth {
  // The preset name a device state text holds (none for no text or an unreadable one), and the
  // state text for a preset name (none without a name).
  std::optional<std::string> (*state_preset)(const std::optional<std::string>& text);
  std::optional<std::string> (*state_text)(const std::optional<std::string>& preset);
  // Every parameter at its default; the checked merge; the parameters that differ from their
  // defaults.
  dsp::ParamMap (*defaults)();
  std::optional<std::string> (*merge)(dsp::ParamMap& map, const dsp::ParamMap& edits);
  dsp::ParamMap (*sparse)(const dsp::ParamMap& map);
  // The patch edit: the name of the factory preset it loaded (or none), or the error text.
  util::Result<std::optional<std::string>> (*apply)(dsp::ParamMap& map, const Json& args);
  Json (*describe)(const dsp::ParamMap& map, const std::optional<std::string>& preset);
  // Whether a (trimmed) name is a factory preset's, ASCII letter case ignored.
  bool (*is_factory)(std::string_view name);
};

// Not mine unless the model's device id is exactly "zorvik" and the command is one of the two.
Outcome plugin_command(std::string_view name, const Json& args, model::Plugin& model, const Synth& synth);

// "zorvik_patch".
Outcome patch_plugin(const Json& args, model::Plugin& model, const Synth& synth);

// "zorvik_preset_save".
Outcome preset_save(const Json& args, model::Plugin& model, const Synth& synth);

}  // namespace commands::zorvik
