/*
 * Scans a library folder one or two levels deep, builds a summary for each folder whose manifest
 * reads, and hands the summaries back sorted by name. The lookup of one instrument tries the text
 * as a path first and scans the library only when that does not apply, so a direct path costs one
 * manifest read and one folder walk. All state is local to a call.
 */
#include "engine/dsp/sampled/library/listing.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/dsp/sampled/format/selections.h"
#include "engine/util/utf8.h"

namespace dsp::sampled::library {

namespace fs = std::filesystem;

std::string match_key(std::string_view text) { return format::fold(text); }

namespace {

bool holds_manifest(const fs::path& folder) {
  std::error_code ec;
  // The error code keeps an unreadable path from throwing: it simply counts as holding no
  // manifest.
  return fs::is_regular_file(folder / "instrument.json", ec);
}

// The entries of `folder` that `keep` accepts, in path order; none when it cannot be listed.
template <class Keep>
std::vector<fs::path> entries(const fs::path& folder, Keep keep) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (keep(p)) out.push_back(p);
  }
  // Directory order is unspecified, so this sort is what gives instruments with equal names a
  // repeatable order later.
  std::sort(out.begin(), out.end());
  return out;
}

void add(const fs::path& folder, std::vector<Info>& out) {
  auto m = format::Manifest::read(folder);
  if (m) out.push_back(info(folder, *m));
}

}  // namespace

std::vector<Info> installed(const fs::path& root) {
  std::vector<Info> scanned;
  const auto folders = entries(root, [](const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);  // links followed; a type that cannot be read drops it
  });
  for (const fs::path& f : folders) {
    // A folder with its own manifest is not searched for further instruments.
    if (holds_manifest(f)) {
      add(f, scanned);
      continue;
    }
    for (const fs::path& e : entries(f, holds_manifest)) add(e, scanned);
  }

  // Sorts light key and index pairs, so each name is lowered once and each summary moves once.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(scanned.size());
  for (size_t i = 0; i < scanned.size(); ++i) keys.emplace_back(utf8::lower(scanned[i].name), i);
  // std::string compares its bytes as unsigned values, as UTF-8 order wants.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Info> out;
  out.reserve(scanned.size());
  for (const auto& [key, i] : keys) out.push_back(std::move(scanned[i]));
  return out;
}

std::optional<Info> find(const fs::path& root, std::string_view text) {
  const fs::path as_path(text);
  std::error_code ec;
  if (!text.empty() && fs::is_directory(as_path, ec) && holds_manifest(as_path)) {
    auto m = format::Manifest::read(as_path);
    if (!m) return std::nullopt;
    return info(as_path, *m);
  }

  const std::string key = match_key(text);
  // An empty key would be contained in every id and name.
  if (key.empty()) return std::nullopt;
  std::vector<Info> all = installed(root);
  std::vector<std::pair<std::string, std::string>> keys;  // id and name keys, in listing order
  keys.reserve(all.size());
  for (const Info& i : all) keys.emplace_back(match_key(i.id), match_key(i.name));
  // Exact keys go first: with "Piano" and "Piano 2" installed, "piano" finds the first, although
  // both contain it.
  for (size_t i = 0; i < all.size(); ++i)
    if (keys[i].first == key || keys[i].second == key) return std::move(all[i]);

  std::optional<size_t> only;
  for (size_t i = 0; i < all.size(); ++i) {
    if (keys[i].first.find(key) == std::string::npos && keys[i].second.find(key) == std::string::npos) continue;
    if (only) return std::nullopt;
    only = i;
  }
  if (!only) return std::nullopt;
  return std::move(all[*only]);
}

}  // namespace dsp::sampled::library
