/*
 * Finds a device record by id, then lets that record's own hooks decide how edits enter a
 * parameter map and whether prebuilt data exists. Without a merge hook, each edit is matched to a
 * parameter row and sanitised. The overloads without a list run the same code over devices().
 */
#include "engine/dsp/merge.h"

#include <fmt/format.h>

#include "engine/dsp/sanitize.h"

namespace dsp {

namespace {

// Joins the names for the error text: rows gain and mix give "gain, mix", no rows an empty string.
std::string row_names(std::span<const ParamSpec> rows) {
  std::string out;
  for (const auto& r : rows) {
    if (!out.empty()) out += ", ";
    out += r.name;
  }
  return out;
}

}  // namespace

std::optional<std::string> merge_params(std::span<const BuiltinInfo* const> list, std::string_view device_id,
                                        ParamMap& map, const ParamMap& edits) {
  const BuiltinInfo* dev = find_device(list, device_id);
  if (!dev) return fmt::format("unknown builtin '{}'", device_id);

  // Every merge works on a copy that replaces the map only when all edits went in, so that a
  // failure part way through leaves nothing behind.
  ParamMap next = map;
  if (dev->merge) {
    if (auto err = dev->merge(dev->id, next, edits)) return err;
    map = std::move(next);
    return std::nullopt;
  }

  for (const auto& [name, value] : edits) {
    const int row = find_row(dev->params, name);
    // A negative row means no match, and must be ruled out before the cast to size_t below.
    if (row < 0)
      return fmt::format("'{}' has no parameter '{}'. Valid: {}", device_id, name, row_names(dev->params));
    const double legal = sanitize(dev->params[size_t(row)], value, dev->id, dev->snap);
    next.insert_or_assign(name, legal);
  }
  map = std::move(next);
  return std::nullopt;
}

std::optional<std::string> merge_params(std::string_view device_id, ParamMap& map, const ParamMap& edits) {
  return merge_params(devices(), device_id, map, edits);
}

std::optional<PrebuiltPtr> prebuild(std::span<const BuiltinInfo* const> list, std::string_view device_id,
                                    const ParamMap& map, std::optional<std::string_view> state) {
  const BuiltinInfo* dev = find_device(list, device_id);
  if (!dev || !dev->prebuild) return std::nullopt;
  PrebuiltPtr built = dev->prebuild(dev->id, map, state);
  // A null result is reported as none, so an engaged optional always holds real data.
  if (!built) return std::nullopt;
  return built;
}

std::optional<PrebuiltPtr> prebuild(std::string_view device_id, const ParamMap& map,
                                    std::optional<std::string_view> state) {
  return prebuild(devices(), device_id, map, state);
}

}  // namespace dsp
