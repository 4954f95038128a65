#pragma once
// The pack server's address and its index: `pack_index` online fetches "<base>index.json",
// keeps it in the process-wide memory cache and in the kit library's ".packs-index.json";
// offline it answers from those caches and never fails.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tamblo/library/pack_info.h"
#include "engine/util/result.h"

namespace dsp::tamblo::library {

// The pack server used when KESTRUNE_PACKS_URL is not set. The reserved domain "invalid"
// never resolves, so that no default build reaches out to a machine by accident.
inline constexpr std::string_view kDefaultPacksUrl = "https://packs.kestrune.invalid/packs/";

// The largest index read from a server or from the cache file.
inline constexpr uint64_t kIndexLimit = uint64_t{16} << 20;

// KESTRUNE_PACKS_URL when set and valid UTF-8, else kDefaultPacksUrl; with "/" appended when
// it does not end with one (an empty value gives "/").
std::string packs_url();

// Online: the index of `base` (one of fetch's texts, or "the pack index is not valid: {}"),
// which replaces the cache file in `root` (created with its parents; write failures ignored)
// and the memory cache. A failure leaves both caches as they were.
// Offline: the memory cache when it holds `base`'s list, else the cache file when it was made
// for exactly `base` (which then fills the memory cache), else an empty list; never fails.
util::Result<std::vector<PackInfo>> pack_index(const std::filesystem::path& root, std::string_view base, bool online);

// A copy of the memory cache: the base address and list of the last index read, or none.
std::optional<CachedIndex> index_cache();

}  // namespace dsp::tamblo::library
