#pragma once
// Where user choices live (presets, sound-browser preferences, recents), and the environment
// lookup the owning subsystems build their own folder rules from (home and temporary folders are
// in engine/util/paths.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The variable's value; none when unset (an empty value is returned as empty).
std::optional<std::string> env(const char* name);

// KESTRUNE_SETTINGS_DIR when set and not empty; else "Kestrune" in $XDG_CONFIG_HOME (when not
// empty) or in "~/.config"; without a home folder "Kestrune" in the working folder. An empty
// variable counts as unset so that writes never land in the host's working folder by accident.
// The folder is not created here.
std::filesystem::path settings_dir();

// A file directly in the settings folder, e.g. settings_file("ondril-recent.json").
std::filesystem::path settings_file(std::string_view name);

}  // namespace settings
