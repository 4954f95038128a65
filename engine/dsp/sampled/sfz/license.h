#pragma once
// The licence of a sample library, read from its licence-like files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dsp::sampled::sfz {

struct License {
  std::optional<std::string> id;  // "CC0-1.0", "CC-BY-4.0" or "CC-BY-3.0"
  std::vector<std::filesystem::path> files;
};

// Regular files whose lower-cased name starts with "license", "licence", "copying" or "readme",
// in listing order, in the folder, else its parent, else its grandparent; each classified from
// its first 1 MiB.
License detect_license(const std::filesystem::path& folder);

}  // namespace dsp::sampled::sfz
