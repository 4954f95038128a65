/*
 * Answers a folder's manifest from memory while the time of kit.json is unchanged, else reads it
 * again and stores the result. Manifests are shared and immutable, so one a caller holds outlives
 * its entry.
 */
#include "engine/dsp/tamblo/kit/manifest_cache.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/dsp/tamblo/kit/load_spec.h"

namespace dsp::tamblo::kit {

namespace {

constexpr size_t kMaxEntries = 64;

struct Cached {
  std::optional<FileTime> time;
  std::shared_ptr<const Manifest> manifest;
};

struct Cache {
  std::mutex mutex;
  std::map<std::filesystem::path, Cached> entries;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

}  // namespace

util::Result<std::shared_ptr<const Manifest>> manifest(const std::filesystem::path& folder) {
  // Taken before the read: if the file is saved in between, the new text is stored under the old
  // time and the next call reads it again.
  const std::optional<FileTime> time = kit_json_time(folder);
  Cache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(folder);
    if (it != c.entries.end() && time && it->second.time && *it->second.time == *time) return it->second.manifest;
  }
  util::Result<Manifest> read = Manifest::read(folder);
  if (!read) return util::err(read.error());
  auto shared = std::make_shared<const Manifest>(std::move(*read));
  // Declared outside the lock's block, so the emptied entries are freed after unlocking.
  std::map<std::filesystem::path, Cached> dropped;
  {
    std::lock_guard lock(c.mutex);
    if (c.entries.size() > kMaxEntries) dropped.swap(c.entries);
    c.entries.insert_or_assign(folder, Cached{time, shared});
  }
  return shared;
}

void clear_manifest_cache_for_tests() {
  std::map<std::filesystem::path, Cached> dropped;
  Cache& c = cache();
  // Locals are destroyed in reverse order, so the lock is released before `dropped` frees the
  // entries.
  std::lock_guard lock(c.mutex);
  dropped.swap(c.entries);
}

}  // namespace dsp::tamblo::kit
