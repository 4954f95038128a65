#include "engine/dsp/registry.h"

#include <atomic>
#include <mutex>

#include "engine/util/text.h"

namespace dsp {

namespace {

// The one community slot: written once under the mutex, read lock-free through the atomic.
std::mutex g_community_mutex;
std::shared_ptr<const CommunityDevice> g_community_owner;
std::atomic<const CommunityDevice*> g_community{nullptr};

}  // namespace

std::shared_ptr<const CommunityDevice> CommunityDevice::make(
    std::string id, std::string name, std::string description, std::vector<Row> rows,
    std::function<std::unique_ptr<Processor>()> factory) {
  auto d = std::make_shared<CommunityDevice>();
  d->id = std::move(id);
  d->name = std::move(name);
  d->description = std::move(description);
  d->row_texts = std::move(rows);
  d->rows.reserve(d->row_texts.size());
  for (const auto& r : d->row_texts) d->rows.push_back({r.name, r.unit, r.help, r.min, r.max, r.def});
  d->info = BuiltinInfo{d->id, d->name, d->description, d->rows, false};
  d->factory = std::move(factory);
  return d;
}

const BuiltinInfo* builtin_info(std::string_view id) {
  for (const Family* f : families())
    for (const auto& info : f->infos)
      if (util::eq_ignore_ascii_case(info.id, id)) return &info;
  if (const CommunityDevice* c = community_device(); c && util::eq_ignore_ascii_case(c->id, id))
    return &c->info;
  return nullptr;
}

std::unique_ptr<Processor> create(std::string_view id) {
  const std::string lower = util::ascii_lower(id);
  for (const Family* f : families())
    if (auto p = f->create(lower)) return p;
  if (const CommunityDevice* c = community_device(); c && c->id == lower && c->factory)
    return c->factory();
  return nullptr;
}

std::vector<const BuiltinInfo*> all_builtins() {
  std::vector<const BuiltinInfo*> out;
  for (const Family* f : families())
    for (const auto& info : f->infos) out.push_back(&info);
  return out;
}

bool register_community(std::shared_ptr<const CommunityDevice> device) {
  if (!device) return false;
  std::lock_guard lock(g_community_mutex);
  if (g_community_owner) return g_community_owner->id == device->id;
  g_community_owner = std::move(device);
  g_community.store(g_community_owner.get(), std::memory_order_release);
  return true;
}

const CommunityDevice* community_device() { return g_community.load(std::memory_order_acquire); }

}  // namespace dsp
