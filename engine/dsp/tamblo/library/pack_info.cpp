/*
 * Converts packs, pack lists and the cached index between JSON text and structs, with the byte
 * overloads viewing their input as text and passing it to the text overloads.
 */
#include "engine/dsp/tamblo/library/pack_info.h"

#include "engine/json/writer.h"

namespace dsp::tamblo::library {

json::Result<PackInfo> read_pack(std::string_view text) { return json::read<PackInfo>(text); }
// The view borrows the bytes without copying, so they must stay alive during the call; the
// resulting PackInfo owns its strings.
json::Result<PackInfo> read_pack(std::span<const uint8_t> bytes) { return read_pack(as_text(bytes)); }

json::Result<std::vector<PackInfo>> read_pack_index(std::string_view text) {
  return json::read<std::vector<PackInfo>>(text);
}
json::Result<std::vector<PackInfo>> read_pack_index(std::span<const uint8_t> bytes) {
  return read_pack_index(as_text(bytes));
}

json::Result<CachedIndex> read_cached_index(std::string_view text) { return json::read<CachedIndex>(text); }
json::Result<CachedIndex> read_cached_index(std::span<const uint8_t> bytes) {
  return read_cached_index(as_text(bytes));
}

std::string write_pack(const PackInfo& p) { return json::write(p); }
std::string write_pack_index(const std::vector<PackInfo>& packs) { return json::write(packs); }
// Writes a two-element array by hand, such as ["base/",[]], which spares copying the list into a
// CachedIndex.
std::string write_cached_index(std::string_view address, const std::vector<PackInfo>& packs) {
  json::Writer w(json::Style::compact);
  w.begin_array();
  w.string(address);
  json::write_value(w, packs);
  w.end_array();
  return w.take();
}

}  // namespace dsp::tamblo::library
