/*
 * Resolves the render folder: the form without parameters gathers the environment's values, and
 * the other applies the order of preference to them.
 */
#include "engine/dsp/pelkin/root.h"

#include <cstdlib>

#include "engine/util/paths.h"

namespace dsp::pelkin {

std::filesystem::path pelkins_root(const char* variable, const std::optional<std::filesystem::path>& home,
                                   const std::filesystem::path& temp) {
  if (variable) return std::filesystem::path(variable);
  if (home) return *home / "Music" / "Kestrune" / "Pelkins";
  return temp / "Kestrune" / "Pelkins";
}

std::filesystem::path pelkins_root() {
  // A set variable wins at once, so the home and temporary folders are not looked up.
  if (const char* v = std::getenv("KESTRUNE_PELKINS_DIR")) return pelkins_root(v, std::nullopt, {});
  return pelkins_root(nullptr, util::home_dir(), util::temp_dir());
}

}  // namespace dsp::pelkin
