#pragma once
// Whole-file reads and writes that replace their target through a temporary sibling, so that a
// failed write never damages what is stored.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The file's bytes, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to `tmp`, flushes it to disk and renames it onto `path`. Answers none on success,
// else the system's reason; the temporary file is removed on failure and `path` is untouched.
std::optional<std::string> write_file_via(const std::filesystem::path& path,
                                          const std::filesystem::path& tmp, std::string_view bytes);

// The same, with the temporary sibling "<path>.tmp".
std::optional<std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace util
