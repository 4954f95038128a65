#pragma once
// Audio files written by the tests themselves: libsndfile for the formats it writes, FFmpeg's
// encoders and muxers for the rest (MP3, AAC and ALAC in M4A, Matroska).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

using Channels = std::vector<std::vector<float>>;

// A temporary folder removed when the object goes.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

// Writes with libsndfile; `format` is an SF_FORMAT_* major | minor value. Answers an error text.
std::optional<std::string> write_sndfile(const std::filesystem::path& path, int format, const Channels& ch,
                                         int rate);

// Encodes with FFmpeg: muxer name ("mp3", "ipod", "matroska"), encoder name ("libmp3lame", "aac",
// "alac", "flac"), bit rate for lossy codecs (0 for lossless). Answers an error text.
std::optional<std::string> write_ffmpeg(const std::filesystem::path& path, const char* muxer,
                                        const char* encoder, const Channels& ch, int rate, int bit_rate);

// A Matroska file with one short video track and no audio.
std::optional<std::string> write_video_only(const std::filesystem::path& path);

void write_bytes(const std::filesystem::path& path, const std::string& bytes);
std::string read_bytes(const std::filesystem::path& path);

}  // namespace fixtures
