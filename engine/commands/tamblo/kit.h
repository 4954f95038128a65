#pragma once
// Pointing the drum state at an installed kit, and starting a pack install:
//   "tamblo_kit_load"      {"kit": text, "keep_shaping": bool}: the kit `find_installed` names
//                          (folder path, id, slug, name or part of one); answers "kit" (its
//                          manifest's name) and "id". The state text changes only on success.
//   "tamblo_kit_save"      {"name": text, "category": text}: saves what plays as a user kit
//                          (`library::save_user_kit`) and points the state at it, its user
//                          samples now part of the kit; answers "saved", "id", "path", "pads".
//   "tamblo_pack_install"  {"id": text}: starts `library::install_async` in the background and
//                          answers {"installing": id} at once; progress shows in "tamblo_kits".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/outcome.h"
#include "engine/model/plugin.h"

namespace commands::tamblo {

Outcome load_kit(const Json& args, model::Plugin& model);

// A new state for the kit folder `folder` with id `id`: no overrides, user samples, stored mix or
// raw mode, except that with `keep_shaping` the pad and mic overrides and raw mode of `old` carry
// over. Encoded.
std::optional<std::string> kit_state(std::optional<std::string_view> old, const std::filesystem::path& folder,
                                     const std::string& id, bool keep_shaping);

Outcome save_kit(const Json& args, model::Plugin& model);

Outcome pack_install(const Json& args);

}  // namespace commands::tamblo
