#include "engine/fx_presets/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "engine/util/utf8.h"
#include "engine/settings/settings.h"
#include "engine/util/file_io.h"

namespace fx_presets {
namespace fs = std::filesystem;
namespace {

struct Stored {
  UserPreset preset;
  fs::path file;
};

struct Listing {
  fs::file_time_type stamp{};  // the folder's modification time when it was read
  std::vector<Stored> entries;
};

// A folder changed within this time before it was read may change again without its time moving
// (file systems keep coarse clocks), so such a listing is read again on the next call.
constexpr auto kRacyWindow = std::chrono::milliseconds(100);

std::mutex g_cache_mutex;
std::map<std::string, Listing> g_cache;  // folder -> last listing

// Serialises this process's writers; the folder lock below keeps other processes apart.
std::mutex g_write_mutex;

// Kinds are device ids: plain words that stay one folder below "presets".
bool valid_kind(std::string_view kind) {
  if (kind.empty() || kind.size() > 64) return false;
  return std::all_of(kind.begin(), kind.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

fs::path kind_dir(std::string_view kind) { return settings::settings_dir() / "presets" / std::string(kind); }

void forget(const fs::path& folder) {
  std::lock_guard lock(g_cache_mutex);
  g_cache.erase(folder.string());
}

std::vector<Stored> read_folder(const fs::path& folder) {
  std::vector<Stored> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& file = it->path();
    if (file.extension() != ".json") continue;
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    auto bytes = util::read_file(file);
    if (!bytes) continue;
    auto p = from_text(*bytes);
    if (!p) continue;
    out.push_back({std::move(p.value()), file});
  }
  // Sorted by type, then lower-cased name; the file name breaks ties so the order is stable.
  std::vector<std::string> lowered;
  lowered.reserve(out.size());
  for (const auto& s : out) lowered.push_back(utf8::lower(s.preset.name));
  std::vector<size_t> order(out.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto& pa = out[a];
    const auto& pb = out[b];
    if (pa.preset.type != pb.preset.type) return pa.preset.type < pb.preset.type;
    if (lowered[a] != lowered[b]) return lowered[a] < lowered[b];
    return pa.file.filename().string() < pb.file.filename().string();
  });
  std::vector<Stored> sorted;
  sorted.reserve(out.size());
  for (size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

std::vector<Stored> scan(std::string_view kind) {
  if (!valid_kind(kind)) return {};
  fs::path folder = dir(kind);
  std::error_code ec;
  fs::file_time_type stamp = fs::last_write_time(folder, ec);
  if (ec) {
    forget(folder);
    return {};
  }
  {
    std::lock_guard lock(g_cache_mutex);
    auto it = g_cache.find(folder.string());
    if (it != g_cache.end() && it->second.stamp == stamp) return it->second.entries;
  }
  const auto read_at = fs::file_time_type::clock::now();
  std::vector<Stored> entries = read_folder(folder);
  std::lock_guard lock(g_cache_mutex);
  if (stamp + kRacyWindow < read_at)
    g_cache[folder.string()] = Listing{stamp, entries};
  else
    g_cache.erase(folder.string());
  return entries;
}

// Holds the folder's advisory lock, which keeps saves of other processes out of the same folder
// while one picks its file, writes it and removes the file it replaces. Without the lock (a file
// system that has none) saves still end whole; only two racing saves of one new name could then
// both be kept.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// Why a preset could not be listed once stored, or none. The listing reads each file back with
// the strict reader, so a preset is refused here unless its text reads back to the same record.
std::optional<std::string> unlistable(const UserPreset& p) {
  if (!utf8::valid_utf8(p.name)) return "the preset name is not valid UTF-8";
  auto text_field = [](std::string_view what, std::string_view text) -> std::optional<std::string> {
    if (utf8::valid_utf8(text)) return std::nullopt;
    return fmt::format("the preset's {} is not valid UTF-8", what);
  };
  if (auto e = text_field("category", p.category)) return e;
  if (auto e = text_field("about", p.about)) return e;
  for (const auto& t : p.tags)
    if (auto e = text_field("tag", t)) return e;
  for (const auto& [name, value] : p.params) {
    if (auto e = text_field("parameter name", name)) return e;
    if (!std::isfinite(value))
      return fmt::format("the preset's value of '{}' is not a finite number", utf8::lossy_utf8(name));
  }
  if (p.state)
    if (auto e = text_field("state", *p.state)) return e;
  auto back = from_text(to_text(p));
  if (!back) return fmt::format("the preset would not read back: {}", back.error());
  if (!(*back == p)) return std::string("the preset would not read back as saved");
  return std::nullopt;
}

std::optional<Stored> find_stored(std::string_view kind, std::string_view name) {
  std::string wanted = utf8::lower(utf8::trim(name));
  for (auto& s : scan(kind))
    if (utf8::lower(s.preset.name) == wanted) return std::move(s);
  return std::nullopt;
}

}  // namespace

std::string file_slug(std::string_view name) {
  std::string slug;
  bool gap = false;
  for (char c : name) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      gap = true;
      continue;
    }
    if (gap && !slug.empty()) slug += '-';
    gap = false;
    slug += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (slug.size() >= 96) break;  // well below the file system's name limit
  }
  return slug.empty() ? std::string("preset") : slug;
}

fs::path dir(std::string_view kind) {
  migrate_legacy();
  return kind_dir(kind);
}

std::vector<UserPreset> list(std::string_view kind) {
  std::vector<UserPreset> out;
  for (auto& s : scan(kind)) out.push_back(std::move(s.preset));
  return out;
}

std::optional<UserPreset> find(std::string_view kind, std::string_view name) {
  auto s = find_stored(kind, name);
  if (!s) return std::nullopt;
  return std::move(s->preset);
}

util::Result<fs::path> save(const UserPreset& preset) {
  std::string_view name = utf8::trim(preset.name);
  if (name.empty()) return util::err("the preset needs a name");
  if (!valid_kind(preset.type)) return util::err(fmt::format("'{}' is not a preset kind", preset.type));

  UserPreset stored = preset;
  stored.name = std::string(name);
  if (auto why = unlistable(stored)) return util::err(*why);

  std::lock_guard lock(g_write_mutex);
  fs::path folder = dir(preset.type);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return util::err(fmt::format("could not create {}: {}", folder.string(), ec.message()));
  FolderLock folder_lock(folder);

  std::optional<Stored> earlier = find_stored(preset.type, name);

  // The slug file, or the first "-N" variant that no other preset owns.
  std::string slug = file_slug(name);
  fs::path target;
  for (int n = 1;; ++n) {
    std::string stem = n == 1 ? slug : fmt::format("{}-{}", slug, n);
    target = folder / (stem + ".json");
    if (earlier && earlier->file == target) break;
    std::error_code eec;
    if (!fs::exists(fs::symlink_status(target, eec))) break;
  }
  if (auto reason = util::write_file_atomic(target, to_text(stored))) {
    forget(folder);
    return util::err(fmt::format("could not write {}: {}", target.string(), *reason));
  }
  if (earlier && earlier->file != target && earlier->file.parent_path() == folder) {
    std::error_code rec;
    fs::remove(earlier->file, rec);
  }
  forget(folder);
  return target;
}

}  // namespace fx_presets
