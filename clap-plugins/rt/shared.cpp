/*
 * Starts both value arrays at the table's defaults with no controller mapped, and swaps and
 * numbers the metering tap under one mutex.
 */
#include "clap-plugins/rt/shared.h"

#include "engine/dsp/tap/fx_tap.h"

namespace rt {

Shared::Shared(const params::Table& t)
    : table(t),
      count(t.size()),
      values_(new std::atomic<uint64_t>[t.size()]),
      host_values_(new std::atomic<uint64_t>[t.size()]) {
  for (uint32_t i = 0; i < count; ++i) {
    store(i, t.defs[i].def);
    store_host_value(i, t.defs[i].def);
  }
  for (auto& c : cc_map) c.store(0);
}

uint64_t Shared::publish_tap(std::shared_ptr<dsp::tap::FxTap> tap) {
  std::lock_guard lock(tap_mutex_);
  tap_ = std::move(tap);
  // fetch_add answers the old count, so the first tap is generation 1 and 0 stays free.
  return tap_generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

std::shared_ptr<dsp::tap::FxTap> Shared::load_tap() const {
  std::lock_guard lock(tap_mutex_);
  return tap_;
}

}  // namespace rt
