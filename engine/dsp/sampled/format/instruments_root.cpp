/*
 * Picks the folder of the instrument library by a fixed precedence. The overload without arguments
 * gathers the environment value, the home folder and the temporary folder, then leaves the choice
 * to the other, which depends on its arguments alone.
 */
#include "engine/dsp/sampled/format/instruments_root.h"

#include "engine/settings/settings.h"
#include "engine/util/paths.h"

namespace dsp::sampled::format {

std::filesystem::path instruments_root(const std::optional<std::string>& variable,
                                       const std::optional<std::filesystem::path>& home,
                                       const std::filesystem::path& temp) {
  if (variable && !variable->empty()) return *variable;
  if (home) return *home / "Music" / "Kestrune" / "Instruments";
  return temp / "Kestrune" / "Instruments";
}

std::filesystem::path instruments_root() {
  return instruments_root(settings::env("KESTRUNE_INSTRUMENTS_DIR"), util::home_dir(), util::temp_dir());
}

}  // namespace dsp::sampled::format
