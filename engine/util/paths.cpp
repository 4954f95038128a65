#include "engine/util/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine/util/utf8.h"

namespace util {

namespace fs = std::filesystem;

std::optional<fs::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h && utf8::valid_utf8(h)) return fs::path(h);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? size_t(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return fs::path(found->pw_dir);
  return std::nullopt;
}

fs::path temp_dir() {
  // An empty TMPDIR counts as unset, so that nothing is written into the working folder.
  if (const char* t = std::getenv("TMPDIR"); t && *t) return fs::path(t);
  return fs::path("/tmp");
}

namespace {

// The components of the lexically normal form, without the empty name a trailing separator
// leaves and without ".".
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& c : p.lexically_normal())
    if (!c.empty() && c != ".") out.push_back(c);
  return out;
}

}  // namespace

bool path_under(const fs::path& p, const fs::path& root) {
  const auto pc = components(p);
  const auto rc = components(root);
  if (rc.size() > pc.size()) return false;
  for (size_t i = 0; i < rc.size(); ++i)
    if (pc[i] != rc[i]) return false;
  return true;
}

bool path_equal(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

std::string lossy_utf8(const fs::path& p) { return utf8::lossy_utf8(p.native()); }

std::string last_normal_name(const std::filesystem::path& folder) {
  std::filesystem::path last;
  for (const auto& part : folder) {
    if (part.empty() || part == "/" || part == ".") continue;
    last = part;
  }
  if (last.empty() || last == "..") return {};
  return lossy_utf8(last);
}

}  // namespace util

namespace engine {

std::string shellexpand(std::string_view text) {
  if (text.size() < 2 || text.substr(0, 2) != "~/") return std::string(text);
  const auto home = util::home_dir();
  if (!home) return std::string(text);
  // The rest is joined below the home folder; extra leading separators are dropped so that
  // "~//etc" stays inside the home folder as a shell would keep it.
  std::string_view rest = text.substr(2);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return util::lossy_utf8(*home / "");
  return util::lossy_utf8(*home / std::filesystem::path(rest));
}

}  // namespace engine
