#pragma once
// Where user choices live (presets, sound-browser preferences, recents) and the environment
// lookups the owning subsystems build their own folder rules from.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The variable's value; none when unset (an empty value is returned as empty).
std::optional<std::string> env(const char* name);

// The user's home folder: $HOME when not empty, else the password database entry; none without.
std::optional<std::filesystem::path> home_dir();

// The system's temporary folder.
std::filesystem::path temp_dir();

// KESTRUNE_SETTINGS_DIR when set and not empty; else "Kestrune" in $XDG_CONFIG_HOME (when not
// empty) or in "~/.config"; without a home folder "Kestrune" in the working folder. An empty
// variable counts as unset so that writes never land in the host's working folder by accident.
// The folder is not created here.
std::filesystem::path settings_dir();

// A file directly in the settings folder, e.g. settings_file("ondril-recent.json").
std::filesystem::path settings_file(std::string_view name);

}  // namespace settings
