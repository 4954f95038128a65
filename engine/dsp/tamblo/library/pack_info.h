#pragma once
// One pack of the pack index, and the two documents that carry pack lists: the index the pack
// server publishes (an array of records) and the cached copy in the kit library,
// ".packs-index.json" (the index address, then the records).
//
// Reading: only "id" is required; every other key takes its default; a key given twice, a
// null, or a value of the wrong type fails with the JSON reader's text and its position. A
// record may also be an array of its values in key order (1 to 9 elements).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json/reader.h"

namespace dsp::tamblo::library {

struct PackInfo {
  std::string id;
  std::string name;
  std::string category;
  std::vector<std::string> tags;
  std::string about;
  std::string license;
  std::string credit;
  uint64_t bytes = 0;  // archive size; 0 when not given
  std::string sha256;  // archive digest as hex text; empty when not given (no check)
  bool operator==(const PackInfo&) const = default;
};

inline auto json_fields(const PackInfo*) {
  return json::fields<PackInfo>(
      "PackInfo", json::required("id", &PackInfo::id), json::field("name", &PackInfo::name),
      json::field("category", &PackInfo::category), json::field("tags", &PackInfo::tags),
      json::field("about", &PackInfo::about), json::field("license", &PackInfo::license),
      json::field("credit", &PackInfo::credit), json::field("bytes", &PackInfo::bytes),
      json::field("sha256", &PackInfo::sha256));
}

// The cached index: the address it was fetched from, then its records.
using CachedIndex = std::pair<std::string, std::vector<PackInfo>>;

// A text of raw bytes, as a download or a file gives it.
inline std::string_view as_text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

json::Result<PackInfo> read_pack(std::string_view text);
json::Result<PackInfo> read_pack(std::span<const uint8_t> bytes);
json::Result<std::vector<PackInfo>> read_pack_index(std::string_view text);
json::Result<std::vector<PackInfo>> read_pack_index(std::span<const uint8_t> bytes);
json::Result<CachedIndex> read_cached_index(std::string_view text);
json::Result<CachedIndex> read_cached_index(std::span<const uint8_t> bytes);

// Compact forms, all nine keys of every record in key order.
std::string write_pack(const PackInfo& p);
std::string write_pack_index(const std::vector<PackInfo>& packs);
std::string write_cached_index(std::string_view address, const std::vector<PackInfo>& packs);

}  // namespace dsp::tamblo::library
