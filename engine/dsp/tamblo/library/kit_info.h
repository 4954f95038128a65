#pragma once
// Installed kits: the summary of one kit folder, the listing of a kit library (its own kits,
// then those of its "user" folder), and the disk size of a folder tree.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dsp::tamblo::library {

struct KitInfo {
  std::string id;
  std::string name;
  std::string category;  // lower-cased; "user" or "electronic" when the manifest gives none
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  std::string source;
  std::vector<std::string> mics;
  std::filesystem::path path;  // the kit folder
  size_t pads = 0;
  uint64_t disk_bytes = 0;  // everything below the kit's "samples" folder
  bool user = false;        // found in the library's "user" folder
  bool operator==(const KitInfo&) const = default;
};

// The kit in `folder`, or none when its kit.json does not read.
std::optional<KitInfo> info(const std::filesystem::path& folder, bool user);

// The kits of `library` sorted by lower-cased name, then those of its "user" folder sorted the
// same way. An entry counts when, following links, it is a folder holding a regular file
// "kit.json", its name does not begin with "." and its manifest reads. Never fails: what
// cannot be listed or read is left out.
std::vector<KitInfo> installed(const std::filesystem::path& library);

// The sizes of everything below `folder`: folders (links followed) are entered, anything else
// adds its own size (a link the size of the link itself). Unreadable entries add 0; a folder
// that cannot be listed gives 0. Every folder is entered at most once, so a link back up the
// tree neither loops nor counts twice.
uint64_t dir_bytes(const std::filesystem::path& folder);

}  // namespace dsp::tamblo::library
