#pragma once
// WAV writing (libsndfile).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace assets {

// Writes the channels as a WAV file of 16 or 24-bit integer or 32-bit float samples, creating the
// parent folder first. Integer samples are clamped to -1..1; non-finite samples are written as 0.
// The file is written to a temporary sibling and renamed into place. Answers none on success,
// else "cannot write <path>: <reason>".
std::optional<std::string> write_wav(const std::filesystem::path& path,
                                     const std::vector<std::vector<float>>& channels, double sample_rate,
                                     uint16_t bits);

}  // namespace assets
