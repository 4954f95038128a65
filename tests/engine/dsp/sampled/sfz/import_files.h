#pragma once
// The files of the import tests: tiny WAV sources, SFZ texts, and the 24-bit FLAC check.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/engine/assets/fixtures.h"

namespace import_files {

namespace fs = std::filesystem;

// A mono 16-bit WAV of `frames` silent frames at `rate` with a click of 0.5 at frame `click`.
inline void wav(const fs::path& path, size_t frames, int rate, size_t click) {
  fs::create_directories(path.parent_path());
  std::vector<float> ch(frames, 0.0f);
  if (click < frames) ch[click] = 0.5f;
  ASSERT_FALSE(fixtures::write_sndfile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, {ch}, rate).has_value());
}

inline void text(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  fixtures::write_bytes(path, body);
}

// The STREAMINFO of a FLAC file: sample rate, channels and bits per sample (0s when the file
// does not start as FLAC).
struct StreamInfo {
  unsigned rate = 0, channels = 0, bits = 0;
};
inline StreamInfo stream_info(const fs::path& path) {
  const std::string b = fixtures::read_bytes(path);
  if (b.size() < 42 || b.compare(0, 4, "fLaC") != 0) return {};
  const auto at = [&](size_t i) { return unsigned(static_cast<unsigned char>(b[8 + i])); };
  return {(at(10) << 12) | (at(11) << 4) | (at(12) >> 4), ((at(12) >> 1) & 7) + 1,
          (((at(12) & 1) << 4) | (at(13) >> 4)) + 1};
}

// "{bits} {rate}" as metaflac reads the file, or none where metaflac is not installed.
inline std::optional<std::string> metaflac(const fs::path& path) {
  if (std::system("command -v metaflac >/dev/null 2>&1") != 0) return std::nullopt;
  const fs::path out = path.string() + ".txt";
  const std::string cmd = fmt::format("metaflac --show-bps --show-sample-rate '{}' > '{}'", path.string(), out.string());
  if (std::system(cmd.c_str()) != 0) return "metaflac failed";
  std::string t = fixtures::read_bytes(out);
  fs::remove(out);
  for (char& c : t)
    if (c == '\n') c = ' ';
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

}  // namespace import_files
