#pragma once
// Finding the files an SFZ names, wherever the SFZ says they are: Windows separators and
// letter-case differences are tolerated.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace dsp::sampled::sfz {

// Trims the text, strips surrounding double quotes and turns "\" into "/"; resolves it from the
// file-system root when it starts with "/", else from `folder`. The direct path when it exists,
// else a walk of the parts ("." skipped, ".." up one level, each other part matched exactly or
// else by the first listed entry equal ignoring ASCII case); none when nothing exists there.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& folder, std::string_view text);

// The SFZ files below `folder`, down to three levels of sub-folders (links followed, unreadable
// entries skipped): names with the extension "sfz" in any ASCII case, sorted by path.
std::vector<std::filesystem::path> find_sfz(const std::filesystem::path& folder);

}  // namespace dsp::sampled::sfz
