/*
 * Resolves device ids to records and creates processors from them, trying the built-in list before
 * the single community slot. Registration fills that slot under a mutex and publishes it through
 * an atomic pointer, so lookups take no lock. Creation uses the same lookup, so legacy ids work
 * there too.
 */
#include "engine/dsp/registry.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "engine/util/text.h"

namespace dsp {

namespace {

// The one community slot: written once under the mutex, read lock-free through the atomic.
std::mutex g_community_mutex;
// Never replaced once set, which keeps the raw pointers given out by lookups valid.
std::shared_ptr<const CommunityDevice> g_community_owner;
std::atomic<const CommunityDevice*> g_community{nullptr};

}  // namespace

std::vector<ParamSpec> CommunityDevice::rows_of(const std::vector<Row>& texts) {
  std::vector<ParamSpec> rows;
  rows.reserve(texts.size());
  for (const auto& r : texts) rows.push_back({r.name, r.unit, r.help, r.min, r.max, r.def});
  return rows;
}

std::shared_ptr<const CommunityDevice> CommunityDevice::make(
    std::string id, std::string name, std::string description, std::vector<Row> rows,
    std::function<std::unique_ptr<Processor>()> factory) {
  auto d = std::make_shared<CommunityDevice>();
  d->id = std::move(id);
  d->name = std::move(name);
  d->description = std::move(description);
  d->row_texts = std::move(rows);
  // Rows point into row_texts and info points into d, so each is filled after its target is in
  // place.
  d->rows = rows_of(d->row_texts);
  d->info = BuiltinInfo{d->id, d->name, d->description, d->rows, false};
  d->factory = std::move(factory);
  return d;
}

const BuiltinInfo* find_device(std::span<const BuiltinInfo* const> list, std::string_view id) {
  for (const BuiltinInfo* d : list)
    if (util::eq_ignore_ascii_case(d->id, id)) return d;
  // A second pass, so a current id anywhere in the list wins over a legacy one.
  for (const BuiltinInfo* d : list)
    for (std::string_view old : d->legacy_ids)
      if (util::eq_ignore_ascii_case(old, id)) return d;
  if (const CommunityDevice* c = community_device(); c && util::eq_ignore_ascii_case(c->id, id)) return &c->info;
  return nullptr;
}

const BuiltinInfo* builtin_info(std::string_view id) { return find_device(devices(), id); }

std::unique_ptr<Processor> create(std::string_view id) {
  const BuiltinInfo* d = builtin_info(id);
  if (!d) return nullptr;
  if (d->create) return d->create();
  const CommunityDevice* c = community_device();
  if (c && d == &c->info && c->id == util::ascii_lower(id) && c->factory) return c->factory();
  return nullptr;
}

std::vector<const BuiltinInfo*> all_builtins() {
  const auto list = devices();
  return {list.begin(), list.end()};
}

bool register_community(std::shared_ptr<const CommunityDevice> device) {
  if (!device) return false;
  std::lock_guard lock(g_community_mutex);
  if (g_community_owner) return g_community_owner->id == device->id;
  g_community_owner = std::move(device);
  // Pairs with the acquire load in community_device(), so a reader that sees the pointer sees the
  // finished device.
  g_community.store(g_community_owner.get(), std::memory_order_release);
  return true;
}

const CommunityDevice* community_device() { return g_community.load(std::memory_order_acquire); }

double repeats_80db(double period_s, double feedback) {
  const double g = std::fabs(feedback);
  // Negated so that NaN also counts as endless.
  if (!(g < 1.0)) return kEndlessTail;
  if (g < 1e-4) return period_s;
  // At feedback 0.1 the logs divide to 4, so a 0.5 s period gives 2.5 s.
  return period_s * (1.0 + std::log(1e-4) / std::log(g));
}

}  // namespace dsp
