#pragma once
// Finding the files an SFZ names: Windows separators and letter-case differences are tolerated,
// and nothing outside the base folder is ever answered (or listed on the way).
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace dsp::sampled::sfz {

struct Located {
  std::optional<std::filesystem::path> path;  // the existing file, when found inside the base
  bool outside = false;                       // the text pointed outside the base folder
};

// Trims the text, strips surrounding double quotes and turns "\" into "/"; resolves it from the
// file-system root when it starts with "/", else from `folder`. The direct path when it exists,
// else a walk of the parts ("." skipped, ".." up, each other part matched exactly or else by the
// first listed entry equal ignoring ASCII case). Any step or answer leaving `base` (after
// following links) answers none with `outside` set.
Located locate(const std::filesystem::path& folder, std::string_view text, const std::filesystem::path& base);

// The found path of `locate`.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& folder, std::string_view text,
                                                  const std::filesystem::path& base);

// The SFZ files below `folder`, down to three levels of sub-folders (links followed, unreadable
// entries skipped): names with the extension "sfz" in any ASCII case, sorted by path.
std::vector<std::filesystem::path> find_sfz(const std::filesystem::path& folder);

}  // namespace dsp::sampled::sfz
