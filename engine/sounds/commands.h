#pragma once
// The sound browser's commands: "sound_list" and "sound_favorite".
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace sounds {

commands::Outcome plugin_command(std::string_view name, const commands::Json& args, model::Plugin& model);

}  // namespace sounds
