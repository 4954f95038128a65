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

// "{path} is not a regular file" when `path` (links followed) is a pipe, a device or a socket:
// opening one for reading can wait for ever or never end. None for a regular file, a folder or
// a path that does not exist, which their openers report in their own words.
std::optional<std::string> special_file_error(const std::filesystem::path& path);

// Opens `path` for reading without ever waiting on a pipe or a device: the descriptor of a
// regular file (or a folder, which fails on reading), else -1 with `reason` the system's text or
// "not a regular file".
int open_for_reading(const std::filesystem::path& path, std::string& reason);

// The file's bytes, or none when it cannot be read (a pipe or a device is not opened).
std::optional<std::string> read_file(const std::filesystem::path& path);

// A whole text file (manifests and other documents), or the reason it cannot be read: the
// system's text, "not a regular file" (a pipe or a device is never opened to wait on), "the file
// is larger than {N} MiB" (checked before reading, and again while a growing file is read) or
// "the file is not valid UTF-8".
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
