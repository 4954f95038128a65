#pragma once
// The Zorvik device's command handler: "zorvik_patch" and "zorvik_preset_save" answered by the
// synth command unit over this device's state, presets, patch edit and description.
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace dsp::zorvik {

commands::Outcome command(std::string_view name, const commands::Json& args, model::Plugin& model);

}  // namespace dsp::zorvik
