#pragma once
// Where the instrument library lives on disk.
#include <filesystem>
#include <optional>
#include <string>

namespace dsp::sampled::format {

// KESTRUNE_INSTRUMENTS_DIR when set and not empty (an empty value would put instruments into the
// host's working folder); else home/Music/Kestrune/Instruments; without a home folder the
// temporary folder/Kestrune/Instruments. Not created here.
std::filesystem::path instruments_root();

// The same rule over given inputs: the variable's value, the home folder, the temporary folder.
std::filesystem::path instruments_root(const std::optional<std::string>& variable,
                                       const std::optional<std::filesystem::path>& home,
                                       const std::filesystem::path& temp);

}  // namespace dsp::sampled::format
