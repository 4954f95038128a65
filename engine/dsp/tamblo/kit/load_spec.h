#pragma once
// A kit load request and its 64-bit key: the kit folder, the user's sample assignments, the
// muted mics and the sample rate. Equal keys share one load and one `Kit`; saving kit.json (a
// new modification time) gives a new key.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/tamblo/kit/assign.h"

namespace dsp::tamblo::kit {

struct LoadSpec {
  std::filesystem::path dir;
  std::vector<Assign> samples;          // in state order
  std::vector<std::string> muted_mics;  // their recordings are not loaded
  double rate = 48000.0;

  // SipHash-1-3 (zero keys) of: the folder path by components; the compact text of `samples`;
  // the rate rounded half away from zero (negative as 0); the muted names lower-cased (Unicode)
  // and sorted by bytes, counted first; kit.json's modification time (1, seconds, nanoseconds;
  // or 0 when it cannot be read). Never 0: a result of 0 or 1 is 1. Never fails.
  uint64_t key() const;

  bool operator==(const LoadSpec&) const = default;
};

// The modification time of "kit.json" in `dir` (seconds, nanoseconds), none when it cannot be
// read.
struct FileTime {
  int64_t secs = 0;
  uint32_t nanos = 0;
  bool operator==(const FileTime&) const = default;
};
std::optional<FileTime> kit_json_time(const std::filesystem::path& dir);

// Test seam: while set, kit.json times read as unreadable.
void hide_kit_json_times_for_tests(bool hide);

}  // namespace dsp::tamblo::kit
