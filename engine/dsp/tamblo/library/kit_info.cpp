/*
 * Turns kit folders on disk into KitInfo summaries. A listing scans the library and then its
 * "user" folder; each candidate folder goes through info, which reads the manifest and has
 * dir_bytes measure the samples. Errors are absorbed along the way: a bad entry is dropped or adds
 * nothing, and the rest goes on.
 */
#include "engine/dsp/tamblo/library/kit_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "engine/dsp/tamblo/kit/manifest.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

std::optional<KitInfo> info(const fs::path& folder, bool user) {
  auto m = kit::Manifest::read(folder);
  if (!m) return std::nullopt;
  KitInfo k;
  k.id = m->id;
  k.name = m->name;
  k.category = utf8::lower(m->category);
  // The `user` flag picks the default only for an empty category; a category in the manifest wins
  // even for a user kit.
  if (k.category.empty()) k.category = user ? "user" : "electronic";
  k.tags = m->tags;
  k.about = m->about;
  k.license = m->license;
  k.credit = m->credit;
  k.source = m->source;
  k.mics = m->mics;
  k.path = folder;
  k.pads = m->pads.size();
  k.disk_bytes = dir_bytes(folder / "samples");
  k.user = user;
  return k;
}

namespace {

// The kits directly in `folder`, in name order (stable over the listing order).
void scan(const fs::path& folder, bool user, std::vector<KitInfo>& out) {
  std::vector<KitInfo> kits;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A failed open or increment sets `ec` and ends the loop, keeping the kits found so far; the
  // checks of single entries use their own error codes so that they cannot end it.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    const std::string name = p.filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e1, e2;
    if (!fs::is_directory(fs::status(p, e1)) || !fs::is_regular_file(fs::status(p / "kit.json", e2))) continue;
    if (auto k = info(p, user)) kits.push_back(std::move(*k));
  }
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(kits.size());
  for (size_t i = 0; i < kits.size(); ++i) keys.emplace_back(utf8::lower(kits[i].name), i);
  // Sorting pairs of lowered name and index lowers each name once and moves no KitInfo during the
  // sort. Each index occurs once, so the moves below are sound.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [key, i] : keys) out.push_back(std::move(kits[i]));
}

}  // namespace

std::vector<KitInfo> installed(const fs::path& library) {
  std::vector<KitInfo> out;
  scan(library, false, out);
  scan(library / "user", true, out);
  return out;
}

uint64_t dir_bytes(const fs::path& folder) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // Device and inode identify a folder whatever path leads to it; the root is entered here so that
  // a link back to it is not followed.
  std::set<std::pair<dev_t, ino_t>> entered{{st.st_dev, st.st_ino}};
  std::vector<std::string> pending{folder.string()};
  uint64_t total = 0;
  // Subfolders wait in `pending` until the current one is closed, so one directory handle is open
  // at a time however deep the tree.
  while (!pending.empty()) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      // Relative to the open folder: no path walk per entry.
      struct stat own{};
      if (::fstatat(::dirfd(d), e->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue;
      struct stat target = own;
      // A dangling link has no target to stat, so it falls back to the link itself and is counted
      // by its own size.
      if (S_ISLNK(own.st_mode) && ::fstatat(::dirfd(d), e->d_name, &target, 0) != 0) target = own;
      if (S_ISDIR(target.st_mode)) {
        if (entered.emplace(target.st_dev, target.st_ino).second) pending.push_back(dir + "/" + e->d_name);
      } else {
        total += static_cast<uint64_t>(own.st_size);
      }
    }
    ::closedir(d);
  }
  return total;
}

}  // namespace dsp::tamblo::library
