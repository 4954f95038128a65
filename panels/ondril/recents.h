#pragma once
// The recently loaded presets of the wavetable synth panel: the panel's own list, newest first,
// kept in "ondril-recent.json" in the settings folder (its path comes from the editor host's hook
// "ondril_recent_path"). The file is read once per panel state and rewritten whole, as a compact
// JSON array of names, after every recorded load; without a path the list lives in memory.
//
// Two instances keep their own lists and each rewrites the file with its own: the last write
// wins. A write goes to a temporary sibling renamed over the file, so the file is never half
// written; a failed write is ignored (the folder is not created here).
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/host/panel_host.h"
#include "panels/ondril/state.h"

namespace ondril {

inline constexpr std::string_view kRecentHook = "ondril_recent_path";
// A recents file larger than this, or holding a longer name, is not read.
inline constexpr uint64_t kRecentFileMost = 64 * 1024;
inline constexpr size_t kRecentNameMost = 256;

// The names of a recents file: a JSON array of texts each at most 256 bytes, in a file of at
// most 64 KiB. None for a missing, unreadable or malformed file.
std::optional<std::vector<std::string>> read_recents(const std::filesystem::path& path);
// The list as the file holds it: a compact JSON array.
std::string recents_text(std::span<const std::string> names);
// Writes the file through a temporary sibling; answers whether it was written.
bool write_recents(const std::filesystem::path& path, std::span<const std::string> names);
// Puts the name in front (every other copy removed) and keeps the newest 30.
void record_recent(std::vector<std::string>& recents, std::string_view name);

// The recents file's path from the editor host, or none when it gives no text.
template <host::PanelHost H>
std::optional<std::filesystem::path> recent_path(H& host) {
  const std::optional<nlohmann::json> answer = host.hook(kRecentHook, nlohmann::json::object());
  if (!answer || !answer->is_string()) return std::nullopt;
  return std::filesystem::path(answer->get<std::string>());
}

// Called once per frame, whatever page is shown: reads the file on the first call of the panel
// state, then records the loaded preset whenever it changes. The preset loaded when the panel
// opens is not recorded, nor is "Init".
template <host::PanelHost H>
void ondril_recent_track(H& host, OndrilUi& st) {
  browser::Browser& b = st.browser;
  if (!b.recents_loaded) {
    b.recents_loaded = true;
    if (const std::optional<std::filesystem::path> path = recent_path(host))
      if (std::optional<std::vector<std::string>> names = read_recents(*path)) b.recents = std::move(*names);
  }
  const std::string& name = st.derived.preset;
  if (b.last_seen == name) return;
  const bool first = !b.last_seen;
  b.last_seen = name;
  if (first || name == "Init") return;
  record_recent(b.recents, name);
  b.filter_key.reset();
  if (const std::optional<std::filesystem::path> path = recent_path(host)) write_recents(*path, b.recents);
}

}  // namespace ondril
