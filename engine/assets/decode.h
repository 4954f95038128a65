#pragma once
// Reading whole audio files through FFmpeg: the container is probed (WAV, AIFF, CAF, MP4/M4A,
// Matroska/WebM, Ogg, FLAC, MP3) and the first audio track decoded (PCM, ADPCM, FLAC, MP3, AAC,
// ALAC, Vorbis).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/decoded.h"
#include "engine/util/result.h"

namespace assets {

// Decoded files may hold at most this many samples over all channels (2 GiB of samples).
inline constexpr size_t kMaxDecodedSamples = size_t(1) << 29;

// Decodes the whole file at its own sample rate. Non-finite samples come back as 0. Fails with
// "cannot open <path>: <reason>", "unsupported audio file: <reason>", "no audio track in file",
// "no decoder: <reason>", "file decoded to zero samples", or the decoder's own error text.
// Touches no shared state: any number of threads may decode at once.
util::Result<Decoded> decode(const std::filesystem::path& path);

// The same with another limit on the decoded size (tests use small ones).
util::Result<Decoded> decode_capped(const std::filesystem::path& path, size_t max_samples);

// What a kit or an imported instrument may decode over all its files: 2^30 samples (2 GiB in
// the players' 16-bit form, 4 GiB as the decoders' floats).
inline constexpr uint64_t kMaxLoadSamples = uint64_t(1) << 30;

// The samples over all channels the file's header announces, without decoding it (0 when the
// header does not tell); fails with the opening texts of `decode`.
util::Result<uint64_t> header_samples(const std::filesystem::path& path);

// Adds up the files' header sizes in order (unreadable files count 0) and answers, for the first
// file that brings the sum past `max_samples`, "{label}: with this file the {what} would decode
// to {N} million samples, more than the {M} million allowed"; none when all fit.
std::optional<std::string> over_budget(const std::vector<std::pair<std::filesystem::path, std::string>>& files,
                                       uint64_t max_samples, std::string_view what);

}  // namespace assets
