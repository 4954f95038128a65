#include "engine/settings/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace settings {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> home_dir() {
  if (auto h = env("HOME"); h && !h->empty()) return std::filesystem::path(*h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? size_t(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0')
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

std::filesystem::path temp_dir() {
  std::error_code ec;
  auto t = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : t;
}

std::filesystem::path settings_dir() {
  if (auto v = env("KESTRUNE_SETTINGS_DIR"); v && !v->empty()) return std::filesystem::path(*v);
  if (auto x = env("XDG_CONFIG_HOME"); x && !x->empty()) return std::filesystem::path(*x) / "Kestrune";
  if (auto h = home_dir()) return *h / ".config" / "Kestrune";
  return std::filesystem::path("Kestrune");
}

std::filesystem::path settings_file(std::string_view name) { return settings_dir() / std::string(name); }

}  // namespace settings
