/*
 * Works out the settings folder anew on every call, so a changed environment variable takes effect
 * at the next lookup.
 */
#include "engine/settings/settings.h"

#include <cstdlib>

#include "engine/util/paths.h"

namespace settings {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  // Copied at once, because a later change to the environment may invalidate the pointer getenv
  // returned.
  return std::string(v);
}

std::filesystem::path settings_dir() {
  if (auto v = env("KESTRUNE_SETTINGS_DIR"); v && !v->empty()) return std::filesystem::path(*v);
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty()) return std::filesystem::path(*x) / "Kestrune";
  if (auto h = util::home_dir()) return *h / ".config" / "Kestrune";
  return std::filesystem::path("Kestrune");
}

std::filesystem::path settings_file(std::string_view name) { return settings_dir() / std::string(name); }

}  // namespace settings
