#pragma once
// The user preset store: one folder per device kind below "<settings>/presets", one JSON file per
// preset. Safe to use from several threads at once.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fx_presets/user_preset.h"
#include "engine/util/result.h"

namespace fx_presets {

// "<settings>/presets/<kind>"; runs the one-time legacy migration of the settings folder first.
std::filesystem::path dir(std::string_view kind);

// The kind's presets sorted by type and then by lower-cased name (byte order). Unreadable folders
// and files give fewer or no presets, never an error. The listing is cached per folder and read
// again when the folder changes, so calling it every frame does not read the disk every frame.
std::vector<UserPreset> list(std::string_view kind);

// The first listed preset whose lower-cased name equals `name` trimmed and lower-cased.
std::optional<UserPreset> find(std::string_view kind, std::string_view name);

// Stores the preset in the folder of its type and answers the written file. The file name is made
// from the name (ASCII letters and digits, other runs as "-"), so no name can reach outside the
// folder. An earlier preset of the same name (letter case ignored) is replaced: the new file is
// written to a temporary sibling of its own and renamed into place before the earlier file goes,
// so a failed write leaves the earlier preset as it was and saves racing from several processes
// each end whole, the last one winning. A preset the listing could not read back is refused:
// text that is not valid UTF-8 names its field, a non-finite value its parameter.
util::Result<std::filesystem::path> save(const UserPreset& preset);

// Moves the old analog synth's presets ("presets/quarrow") and favourites to the current ones.
// Runs once per settings folder and process; failures are ignored.
void migrate_legacy();

// The file name `save` would give a preset called `name` when no other preset owns it.
std::string file_slug(std::string_view name);

}  // namespace fx_presets
