#pragma once
// Finding the files an SFZ names, wherever the SFZ says they are: Windows separators and
// letter-case differences are tolerated.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dsp::sampled::sfz {

// Trims the text, strips surrounding double quotes and turns "\" into "/"; resolves it from the
// file-system root when it starts with "/", else from `folder`. The direct path when it exists,
// else a walk of the parts ("." skipped, ".." up one level, each other part matched exactly or
// else by the first listed entry equal ignoring ASCII case); none when nothing exists there.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& folder, std::string_view text);

// `resolve_path` for the many texts of one SFZ: each folder a walk has to search is listed once
// and kept, so a conversion costs one listing per folder and a few lookups per path part however
// many regions name missing or differently cased files. Answers as `resolve_path` would for the
// folders as they were when first listed.
class Resolver {
 public:
  std::optional<std::filesystem::path> resolve(const std::filesystem::path& folder, std::string_view text);

 private:
  struct Names {
    std::map<std::string, std::filesystem::path> folded;  // ASCII lower case -> first listed entry
    std::set<std::string> exact;
  };
  using Listing = std::optional<Names>;  // none when the folder cannot be listed
  const Listing& listing(const std::filesystem::path& dir);
  // Whether the path exists (links followed); a name missing from its folder's listing does not,
  // without asking the file system again.
  bool present(const std::filesystem::path& p) const;

  std::map<std::string, Listing, std::less<>> listings_;  // by the folder's path text
};

// The SFZ files below `folder`, down to three levels of sub-folders (links followed, unreadable
// entries skipped): names with the extension "sfz" in any ASCII case, sorted by path.
std::vector<std::filesystem::path> find_sfz(const std::filesystem::path& folder);

}  // namespace dsp::sampled::sfz
