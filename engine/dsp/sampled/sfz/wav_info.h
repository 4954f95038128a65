#pragma once
// The loop and root note a WAV file stores in its "smpl" chunk, read from the chunk headers
// alone (no audio decoder: the sample data is never read).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

namespace dsp::sampled::sfz {

struct WavInfo {
  std::optional<std::pair<uint64_t, uint64_t>> loop_points;  // (start, end) frames, end exclusive
  std::optional<int> root_note;                               // MIDI 0..127
};

// Empty when the file is no readable RIFF/WAVE (a pipe or a device is not opened) or has no
// usable "smpl" chunk. Truncated files and chunk sizes past the file's end end the walk with
// what was found.
WavInfo wav_info(const std::filesystem::path& path);

}  // namespace dsp::sampled::sfz
