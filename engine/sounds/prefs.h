#pragma once
// The sound browser's stored preferences: "sounds.json" in the settings folder, an object whose
// "favorites" entry lists sound ids ("inst:<device>", "preset:<device>:<name>") in order.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sounds {

struct Prefs {
  std::vector<std::string> favorites;
  nlohmann::json doc = nlohmann::json::object();  // the whole file, so other keys survive a rewrite
};

// The preferences file.
std::filesystem::path prefs_path();

// Reads the preferences; a missing or unreadable file gives none. Every id is brought to its
// current form by the legacy sound-id rule.
Prefs load_prefs();

// Writes the preferences pretty-printed through a temporary sibling, creating the settings
// folder; answers the system's reason on failure.
std::optional<std::string> store_prefs(const Prefs& prefs);

}  // namespace sounds
