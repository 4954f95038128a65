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
  bool unreadable = false;  // a file is there that could not be read: it is kept aside, never overwritten
};

// The preferences file.
std::filesystem::path prefs_path();

// Reads the preferences; a missing or unreadable file gives none. Every id is brought to its
// current form by the legacy sound-id rule.
Prefs load_prefs();

struct Stored {
  std::optional<std::string> error;     // the reason the preferences were not written
  std::filesystem::path kept_aside;     // where an unreadable file went, or empty
};

// Writes the preferences pretty-printed through a temporary sibling, creating the settings
// folder. A file that could not be read (a hand edit gone wrong, nesting beyond the reader's
// limit) is first moved to "sounds.unreadable.json" ("sounds.unreadable-2.json" and so on when
// that name is taken) and `unreadable` cleared; when it cannot be moved nothing is written.
Stored store_prefs(Prefs& prefs);

}  // namespace sounds
