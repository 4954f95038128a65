#pragma once
// Whole-file reads and writes that replace their target through a temporary sibling, so that a
// failed write never damages what is stored.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace util {

// The file's bytes, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// A whole text file (manifests and other documents), or the reason it cannot be read: the
// system's text, "the file is larger than {N} MiB" (checked before reading, and again while a
// growing file is read) or "the file is not valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path, uint64_t max_bytes);

// A temporary sibling of `path`, created exclusively under a name no other writer (thread or
// process) uses: "<path>.<process>-<count>-<random>.tmp", open for writing.
struct TempSibling {
  int fd = -1;
  std::filesystem::path path;
};
// The sibling, or none with the system's reason in `reason`.
std::optional<TempSibling> create_temp_sibling(const std::filesystem::path& path, std::string& reason);

// Writes `bytes` to a new temporary sibling, flushes it to disk and renames it onto `path`, so
// that writers racing for one target each leave it whole and the last rename wins. Answers none
// on success, else the system's reason; the temporary file is removed on failure and `path` is
// untouched.
std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace util
