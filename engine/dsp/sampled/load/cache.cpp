/*
 * Keeps each requested instrument as one map entry that moves from loading to ready or failed. A
 * request that misses stores the loading entry and starts a thread; that thread builds the
 * instrument without the lock, then swaps the entry, fills the waiting slots and wakes the waiting
 * callers in one locked step. Entries and replaced instruments are moved into locals declared
 * outside the locked block, so that freeing large sample data never holds up other callers.
 */
#include "engine/dsp/sampled/load/cache.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "engine/dsp/sampled/format/manifest.h"
#include "engine/util/background.h"
#include "engine/util/paths.h"

namespace dsp::sampled::load {

namespace fs = std::filesystem;

void start_loader_thread(std::function<void()> job) { util::background::start("sampled-load", std::move(job)); }

// The caller must hold the mutex, as the entry lives in the map. A ready status shares ownership,
// so the instrument cannot be evicted while that status is kept.
Status Cache::status_of(const Entry& e) {
  if (const auto* l = std::get_if<Loading>(&e)) return Status::loading(l->progress->load(std::memory_order_relaxed));
  if (const auto* r = std::get_if<Ready>(&e)) return Status::ready(r->inst);
  return Status::failed(std::get<Failed>(e).text);
}

// Needs the mutex held, and runs before the new entry is stored.
void Cache::evict(std::vector<Entry>& dropped) {
  struct Candidate {
    uint64_t key;
    uint64_t tick;
  };
  std::vector<Candidate> candidates;
  for (const auto& [key, e] : map_) {
    if (const auto* r = std::get_if<Ready>(&e)) {
      // A count of 1 means the map is the sole owner. New owners copy the pointer under the mutex,
      // so the count cannot rise during this pass.
      if (r->inst.use_count() == 1) candidates.push_back({key, r->used});
    } else if (std::holds_alternative<Failed>(e)) {
      // Ready entries carry a tick of at least 1, so failures sort behind all of them and go
      // first.
      candidates.push_back({key, 0});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.tick > b.tick; });
  // Sorted newest first, the first two stay: of the ticks 9, 5, 3 and 0, the entries with 3 and 0
  // go.
  for (size_t i = 2; i < candidates.size(); ++i) {
    auto it = map_.find(candidates[i].key);
    dropped.push_back(std::move(it->second));
    map_.erase(it);
  }
}

Status Cache::request(const LoadSpec& spec, const std::shared_ptr<Slot>& slot, const Starter& start) {
  const uint64_t key = LoadSpec::key(spec);
  std::vector<Entry> dropped;  // freed after the lock is released
  Progress progress;
  {
    // The lookup and the storing of the loading entry share one lock, so two simultaneous requests
    // for a key start one loader.
    std::lock_guard lock(mutex_);
    ++tick_;
    if (auto it = map_.find(key); it != map_.end()) {
      if (auto* r = std::get_if<Ready>(&it->second)) {
        r->used = tick_;
        return Status::ready(r->inst);
      }
      if (auto* l = std::get_if<Loading>(&it->second)) {
        if (slot) l->waiters.push_back(slot);
        return Status::loading(l->progress->load(std::memory_order_relaxed));
      }
      return Status::failed(std::get<Failed>(it->second).text);
    }
    evict(dropped);
    Loading l;
    if (slot) l.waiters.push_back(slot);
    l.label = util::last_normal_name(spec.dir);
    l.dir = spec.dir;
    l.progress = std::make_shared<std::atomic<float>>(0.0f);
    progress = l.progress;
    map_.emplace(key, std::move(l));
  }
  // Frees the evicted instruments before the new load begins to allocate its own.
  dropped.clear();
  try {
    // The job outlives this call, so it takes copies of the folder and the rate; the cache itself
    // must live until the job is done.
    start([this, key, dir = spec.dir, rate = spec.rate, progress] { run_load(key, dir, rate, progress); });
  } catch (const std::system_error& e) {
    const std::string reason = e.code().message();
    std::vector<std::weak_ptr<Slot>> waiters;  // released after the lock
    {
      std::lock_guard lock(mutex_);
      auto it = map_.find(key);
      if (it != map_.end()) {
        if (auto* l = std::get_if<Loading>(&it->second)) waiters = std::move(l->waiters);
        // Replacing the loading entry ends the wait of anyone blocked on this key, once the
        // notification below wakes them.
        it->second = Failed{fmt::format("could not start the instrument loader: {}", reason)};
      }
      changed_.notify_all();
    }
    return Status::failed(reason);
  }
  return Status::loading(0.0f);
}

void Cache::run_load(uint64_t key, const fs::path& dir, double rate, const Progress& progress) {
  util::Result<InstPtr> result = util::err("");
  if (auto m = format::Manifest::read(dir)) result = InstPtr(std::make_shared<const Inst>(load(key, dir, *m, progress, rate)));
  else result = util::err(m.error());

  std::vector<std::weak_ptr<Slot>> waiters;
  std::vector<InstPtr> replaced;  // what the slots held: freed after the lock
  Entry old;
  const bool stopped = util::background::stopping();  // the module is being unloaded
  {
    std::lock_guard lock(mutex_);
    if (auto it = map_.find(key); it != map_.end()) {
      old = std::move(it->second);
      // The loading entry has to go first, because emplace leaves an existing key untouched.
      map_.erase(it);
      if (auto* l = std::get_if<Loading>(&old)) waiters = std::move(l->waiters);
    }
    ++tick_;
    // With the entry erased and none put back, waiting callers get Unknown.
    if (stopped) {
      // An instrument cut short at a file is kept nowhere.
    } else if (!result) {
      // The slots are not touched on failure, so players keep the instrument they had.
      map_.emplace(key, Failed{result.error()});
    } else {
      // A slot is passed over when its player is gone or has since asked for another key, so a
      // slow load cannot replace a newer choice.
      for (const std::weak_ptr<Slot>& w : waiters)
        if (auto s = w.lock(); s && s->key.load(std::memory_order_acquire) == key)
          replaced.push_back(s->inst.publish(*result));
      map_.emplace(key, Ready{*result, tick_});
    }
    // Under the lock: a waiter sees the result only after this thread is done with the cache,
    // so a cache that is not the process's own may go as soon as its waiters return.
    changed_.notify_all();
  }
}

Status Cache::status(uint64_t key) const {
  std::lock_guard lock(mutex_);
  auto it = map_.find(key);
  if (it == map_.end()) return Status::unknown();
  return status_of(it->second);
}

Status Cache::wait(uint64_t key, uint64_t seconds, uint32_t nanoseconds) const {
  // Longer time-outs than a day are a day: no deadline overflows the clock.
  constexpr uint64_t kLongest = 24 * 3600;
  // The cap is applied before the conversion to nanoseconds, where a huge number of seconds would
  // overflow.
  const auto timeout = seconds >= kLongest ? std::chrono::nanoseconds(std::chrono::seconds(kLongest))
                                           : std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  auto loading = [&] {
    auto it = map_.find(key);
    return it != map_.end() && std::holds_alternative<Loading>(it->second);
  };
  // All keys share one condition variable, so a wake-up may concern another load; the loop checks
  // this key again each time.
  while (loading()) {
    // The second check catches a load that finished just as the deadline passed, and its real
    // status is then returned.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && loading()) return Status::loading(0.0f);
  }
  auto it = map_.find(key);
  if (it == map_.end()) return Status::unknown();
  return status_of(it->second);
}

std::vector<ReportRow> Cache::report() const {
  std::lock_guard lock(mutex_);
  std::vector<ReportRow> rows;
  for (const auto& [key, e] : map_) {
    if (const auto* l = std::get_if<Loading>(&e)) {
      rows.emplace_back(fmt::format("{} (loading)", l->label), 0, 0, l->dir);
    } else if (const auto* r = std::get_if<Ready>(&e)) {
      // The cache's own reference is subtracted, so an idle instrument shows 0 holders.
      rows.emplace_back(r->inst->manifest.name, r->inst->bytes, uint64_t(r->inst.use_count() - 1), r->inst->dir);
    }
  }
  return rows;
}

Cache& cache() {
  static Cache* const c = new Cache;  // never destroyed: detached loaders may outlive main
  return *c;
}

Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& slot) { return cache().request(spec, slot); }
Status status(uint64_t key) { return cache().status(key); }
Status wait(uint64_t key, uint64_t seconds, uint32_t nanoseconds) { return cache().wait(key, seconds, nanoseconds); }
std::vector<ReportRow> report() { return cache().report(); }

}  // namespace dsp::sampled::load
