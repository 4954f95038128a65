#pragma once
// The folder into which cut recordings are rendered. Only named here: the command that writes
// a recording creates it.
#include <filesystem>
#include <optional>

namespace dsp::pelkin {

// KESTRUNE_PELKINS_DIR unchanged when set (also when empty); else <home>/Music/Kestrune/Pelkins;
// without a home folder <temp>/Kestrune/Pelkins.
std::filesystem::path pelkins_root();

// The same rule over given values: the variable's value (null when unset), the home folder and
// the temporary folder.
std::filesystem::path pelkins_root(const char* variable, const std::optional<std::filesystem::path>& home,
                                   const std::filesystem::path& temp);

}  // namespace dsp::pelkin
