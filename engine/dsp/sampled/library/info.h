#pragma once
// The summary of one installed instrument: what the library listing, the device's commands and
// the instrument picker show of it, made from its folder and its already read manifest.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/sampled/format/manifest.h"

namespace dsp::sampled::library {

struct Info {
  std::string id;
  std::string name;
  std::string family;
  std::string profile;
  std::string about;
  std::vector<std::string> tags;
  std::string license;
  std::string credit;
  std::vector<std::string> outputs;
  std::vector<std::string> articulations;  // selectable ids whose mode is not "stack", in manifest order
  std::vector<std::string> strings;        // names of the fretted strings; empty without a fretted block
  std::filesystem::path path;              // the instrument folder
  std::optional<std::filesystem::path> thumb;  // folder / artwork thumb, only when that is a regular file
  size_t samples = 0;                      // round robins of every articulation, zone and layer
  uint64_t disk_bytes = 0;                 // everything stored below the folder
  size_t problems = 0;                     // texts of `Manifest::problems` without a folder
  std::array<uint8_t, 2> range{0, 127};
  bool operator==(const Info&) const = default;
};

// The summary of the instrument in `folder` whose manifest is `m`. Never fails: sizes that
// cannot be read count 0.
Info info(const std::filesystem::path& folder, const format::Manifest& m);

// The bytes stored below `folder`: folders (as listed, links not followed) are entered, every
// other entry adds its own size (a link the length of its target text); entries whose size or
// type cannot be read add nothing, folders that cannot be listed are skipped.
uint64_t disk_bytes(const std::filesystem::path& folder);

}  // namespace dsp::sampled::library
