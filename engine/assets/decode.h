#pragma once
// Reading whole audio files through FFmpeg: the container is probed (WAV, AIFF, CAF, MP4/M4A,
// Matroska/WebM, Ogg, FLAC, MP3) and the first audio track decoded (PCM, ADPCM, FLAC, MP3, AAC,
// ALAC, Vorbis).
#include <cstddef>
#include <filesystem>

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

}  // namespace assets
