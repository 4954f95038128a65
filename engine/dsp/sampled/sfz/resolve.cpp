#include "engine/dsp/sampled/sfz/resolve.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/util/text.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::sfz {

namespace fs = std::filesystem;

namespace {

bool exists_now(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The text as a relative or absolute path text: trimmed, surrounding quotes gone, "/"
// separators; empty when nothing is left.
std::string cleaned(std::string_view raw) {
  std::string_view trimmed = utf8::trim(raw);
  while (!trimmed.empty() && trimmed.front() == '"') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '"') trimmed.remove_suffix(1);
  std::string text(trimmed);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The walk of `resolve_path` over the parts of a cleaned text, asking `present` whether a path
// exists and `match` for the first listed entry of a folder equal to a part ignoring case.
template <class Present, class Match>
std::optional<fs::path> walk(const fs::path& folder, const std::string& text, Present&& present, Match&& match) {
  if (text.empty()) return std::nullopt;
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
    std::optional<fs::path> found = match(at, part);
    if (!found) return std::nullopt;
    at = std::move(*found);
  }
  if (!present(at)) return std::nullopt;
  return at;
}

}  // namespace

std::optional<fs::path> resolve_path(const fs::path& folder, std::string_view raw) {
  const auto match = [](const fs::path& at, const std::string& part) -> std::optional<fs::path> {
    std::error_code ec;
    fs::directory_iterator it(at, ec), end;
    for (; !ec && it != end; it.increment(ec))
      if (util::eq_ignore_ascii_case(it->path().filename().string(), part)) return it->path();
    return std::nullopt;
  };
  return walk(folder, cleaned(raw), exists_now, match);
}

const Resolver::Listing& Resolver::listing(const fs::path& dir) {
  auto it = listings_.find(dir.native());
  if (it != listings_.end()) return it->second;
  Listing names;
  std::error_code ec;
  fs::directory_iterator entry(dir, ec), end;
  if (!ec) {
    names.emplace();
    // A failed step ends the listing with what was read, as the walk of `resolve_path` does.
    for (; !ec && entry != end; entry.increment(ec)) {
      std::string name = entry->path().filename().string();
      names->folded.emplace(util::ascii_lower(name), entry->path());  // the first one stays
      names->exact.insert(std::move(name));
    }
  }
  return listings_.emplace(dir.native(), std::move(names)).first->second;
}

bool Resolver::present(const fs::path& p) const {
  // The parent's text and the name, cut at the last "/" (a path the walk built: no trailing "/"
  // unless the text had one, which the name check below sends to the file system).
  const std::string& text = p.native();
  const size_t slash = text.rfind('/');
  if (slash == std::string::npos || slash == 0) return exists_now(p);
  const std::string_view name = std::string_view(text).substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return exists_now(p);
  const auto it = listings_.find(std::string_view(text).substr(0, slash));
  if (it != listings_.end() && it->second && !it->second->exact.contains(std::string(name))) return false;
  return exists_now(p);
}

std::optional<fs::path> Resolver::resolve(const fs::path& folder, std::string_view raw) {
  const auto match = [this](const fs::path& at, const std::string& part) -> std::optional<fs::path> {
    const Listing& names = listing(at);
    if (!names) return std::nullopt;
    const auto it = names->folded.find(util::ascii_lower(part));
    if (it == names->folded.end()) return std::nullopt;
    return it->second;
  };
  return walk(folder, cleaned(raw), [this](const fs::path& p) { return present(p); }, match);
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
