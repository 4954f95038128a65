#include "engine/dsp/merge.h"

#include <fmt/format.h>

#include "engine/dsp/sanitize.h"
#include "engine/util/text.h"

namespace dsp {

namespace {

struct Found {
  const Family* family = nullptr;  // null for the community device
  const BuiltinInfo* info = nullptr;
};

Found find_device(std::span<const Family* const> chain, std::string_view id) {
  for (const Family* f : chain)
    for (const auto& info : f->infos)
      if (util::eq_ignore_ascii_case(info.id, id)) return {f, &info};
  if (const CommunityDevice* c = community_device(); c && util::eq_ignore_ascii_case(c->id, id))
    return {nullptr, &c->info};
  return {};
}

std::string row_names(std::span<const ParamSpec> rows) {
  std::string out;
  for (const auto& r : rows) {
    if (!out.empty()) out += ", ";
    out += r.name;
  }
  return out;
}

}  // namespace

std::optional<std::string> merge_params(std::span<const Family* const> chain, std::string_view device_id,
                                        ParamMap& map, const ParamMap& edits) {
  const Found dev = find_device(chain, device_id);
  if (!dev.info) return fmt::format("unknown builtin '{}'", device_id);

  // Every merge works on a copy that replaces the map only when all edits went in, so that a
  // failure part way through leaves nothing behind.
  ParamMap next = map;
  if (dev.family && dev.family->merge) {
    if (auto err = dev.family->merge(dev.info->id, next, edits)) return err;
    map = std::move(next);
    return std::nullopt;
  }

  const SnapFn snap = dev.family ? dev.family->snap : nullptr;
  for (const auto& [name, value] : edits) {
    const int row = find_row(dev.info->params, name);
    if (row < 0)
      return fmt::format("'{}' has no parameter '{}'. Valid: {}", device_id, name, row_names(dev.info->params));
    const double legal = sanitize(dev.info->params[size_t(row)], value, dev.info->id, snap);
    next.insert_or_assign(name, legal);
  }
  map = std::move(next);
  return std::nullopt;
}

std::optional<std::string> merge_params(std::string_view device_id, ParamMap& map, const ParamMap& edits) {
  return merge_params(families(), device_id, map, edits);
}

std::optional<PrebuiltPtr> prebuild(std::span<const Family* const> chain, std::string_view device_id,
                                    const ParamMap& map, std::optional<std::string_view> state) {
  const Found dev = find_device(chain, device_id);
  if (!dev.family || !dev.family->prebuild) return std::nullopt;
  PrebuiltPtr built = dev.family->prebuild(dev.info->id, map, state);
  if (!built) return std::nullopt;
  return built;
}

std::optional<PrebuiltPtr> prebuild(std::string_view device_id, const ParamMap& map,
                                    std::optional<std::string_view> state) {
  return prebuild(families(), device_id, map, state);
}

}  // namespace dsp
