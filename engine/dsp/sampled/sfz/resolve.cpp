#include "engine/dsp/sampled/sfz/resolve.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

std::optional<fs::path> resolve_path(const fs::path& folder, std::string_view raw) {
  std::string_view trimmed = utf8::trim(raw);
  while (!trimmed.empty() && trimmed.front() == '"') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '"') trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::nullopt;
  std::string text(trimmed);
  std::replace(text.begin(), text.end(), '\\', '/');
  fs::path start = text.front() == '/' ? fs::path("/") : folder;
  if (start.empty()) start = ".";

  fs::path direct = start / text;
  if (present(direct)) return direct;

  fs::path at = start;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t slash = text.find('/', pos);
    if (slash == std::string::npos) slash = text.size();
    std::string part = text.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at.lexically_normal();
      at = at.has_relative_path() && at.filename() != ".." ? at.parent_path() : at / "..";
      if (at.empty()) at = ".";
      continue;
    }
    if (present(at / part)) {
      at /= part;
      continue;
    }
    std::error_code ec;
    fs::directory_iterator it(at, ec), end;
    bool found = false;
    for (; !ec && it != end; it.increment(ec)) {
      if (util::eq_ignore_ascii_case(it->path().filename().string(), part)) {
        at = it->path();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  if (!present(at)) return std::nullopt;
  return at;
}

std::vector<fs::path> find_sfz(const fs::path& folder) {
  std::vector<fs::path> found;
  std::vector<std::pair<fs::path, int>> stack{{folder, 0}};
  while (!stack.empty()) {
    auto [dir, level] = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      fs::file_status st = fs::status(it->path(), sec);  // follows links
      if (sec) continue;
      if (fs::is_directory(st) && level <= 2) {
        stack.emplace_back(it->path(), level + 1);
        continue;
      }
      // A name that is only ".sfz" has no extension.
      std::string ext = it->path().extension().string();
      if (ext.size() == 4 && util::eq_ignore_ascii_case(ext, ".sfz")) found.push_back(it->path());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace dsp::sampled::sfz
