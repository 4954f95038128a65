#pragma once
// The user's home and temporary folders, comparing paths by whole components, paths as UTF-8
// text, and the leading "~/" expansion of query texts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// HOME when it is set, not empty and valid UTF-8; else the password database entry of the
// user; none when neither gives a folder.
std::optional<std::filesystem::path> home_dir();

// TMPDIR when set and not empty, else "/tmp".
std::filesystem::path temp_dir();

// Whether `p` is `root` or lies below it, comparing whole components after lexical
// normalisation: "/kits/user/a" lies below "/kits/user", "/kits/username" does not, nor does
// "/kits/user/../other". Links are not followed.
bool path_under(const std::filesystem::path& p, const std::filesystem::path& root);
// Whether both name the same path component by component (after lexical normalisation;
// "a/./b/" equals "a/b").
bool path_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// The path's bytes as UTF-8 text, invalid bytes replaced by U+FFFD.
std::string lossy_utf8(const std::filesystem::path& p);

// The last normal component of a folder path as UTF-8 text (invalid bytes as U+FFFD), skipping
// trailing "/" and "."; empty when the path has none ("", "/", a last ".."): the name a folder's
// manifest takes when it names itself nothing.
std::string last_normal_name(const std::filesystem::path& folder);

}  // namespace util

namespace engine {

// "~/kits/808" -> "<home>/kits/808" when the home folder is known; every other text comes back
// unchanged ("~", "~user/x", "$HOME/x", "a/~/b"). Never runs a shell or wordexp, so a query
// from a project or a command cannot run anything. Never fails.
std::string shellexpand(std::string_view text);

}  // namespace engine
