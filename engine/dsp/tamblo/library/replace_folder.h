#pragma once
// Moving a finished folder onto its target so that a failed move never loses the earlier one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dsp::tamblo::library {

// Renames `ready` to `target`. An earlier `target` is renamed to `aside` first and removed only
// once the new folder is in place; when the move fails it is renamed back. Answers none, or
// "cannot move {what} into place: {reason}".
std::optional<std::string> replace_folder(const std::filesystem::path& ready, const std::filesystem::path& target,
                                          const std::filesystem::path& aside, std::string_view what = "the kit");

}  // namespace dsp::tamblo::library
