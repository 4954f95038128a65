/*
 * An online read downloads, parses, then stores the list on disk and in memory, in that order, so
 * a bad download or parse returns before either cache changes. Offline reads try memory, then the
 * file, and a file hit is put into memory for the next call. One mutex guards the memory copy and
 * is not held during network or disk work.
 */
#include "engine/dsp/tamblo/library/pack_index.h"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "engine/dsp/tamblo/library/fetch.h"
#include "engine/settings/settings.h"
#include "engine/util/file_io.h"
#include "engine/util/utf8.h"

namespace dsp::tamblo::library {

namespace fs = std::filesystem;

namespace {

struct MemoryCache {
  std::mutex mutex;
  std::optional<CachedIndex> value;
};

MemoryCache& memory() {
  static MemoryCache cache;
  return cache;
}

// The copy is made before locking, so other threads wait only for the move.
void remember(std::string_view base, const std::vector<PackInfo>& list) {
  CachedIndex copy{std::string(base), list};
  auto& m = memory();
  std::lock_guard lock(m.mutex);
  m.value = std::move(copy);
}

}  // namespace

std::string packs_url() {
  auto v = settings::env("KESTRUNE_PACKS_URL");
  std::string url = (v && utf8::valid_utf8(*v)) ? *v : std::string(kDefaultPacksUrl);
  // The empty test must come first, since back() on an empty string is undefined.
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

std::optional<CachedIndex> index_cache() {
  auto& m = memory();
  std::lock_guard lock(m.mutex);
  return m.value;
}

util::Result<std::vector<PackInfo>> pack_index(const fs::path& root, std::string_view base, bool online) {
  const fs::path file = root / ".packs-index.json";
  if (online) {
    FetchLimits limits;
    limits.max_bytes = kIndexLimit;
    limits.too_large = "the pack index is larger than 16 MiB";
    auto bytes = fetch(fmt::format("{}index.json", base), [](uint64_t, uint64_t) {}, limits);
    if (!bytes) return util::err(bytes.error());
    auto list = read_pack_index(std::span<const uint8_t>(*bytes));
    if (!list) return util::err(fmt::format("the pack index is not valid: {}", list.error().text()));
    std::error_code ec;
    fs::create_directories(root, ec);
    // Through a temporary sibling: two reads at once each leave a whole file, the later stands.
    (void)util::write_file_atomic(file, write_cached_index(base, *list));
    // This copies the list, so it must run before the list is moved into the result.
    remember(base, *list);
    return std::move(*list);
  }

  {
    // The inner scope releases the lock before the file is read; remember() below locks the same
    // non-recursive mutex and would otherwise deadlock.
    auto& m = memory();
    std::lock_guard lock(m.mutex);
    if (m.value && m.value->first == base) return m.value->second;
  }
  auto text = util::read_text_file(file, kIndexLimit);
  if (!text) return std::vector<PackInfo>{};
  auto cached = read_cached_index(std::string_view(*text));
  if (!cached || cached->first != base) return std::vector<PackInfo>{};
  remember(base, cached->second);
  return std::move(cached->second);
}

}  // namespace dsp::tamblo::library
