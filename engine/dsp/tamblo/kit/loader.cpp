#include "engine/dsp/tamblo/kit/loader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "engine/dsp/tamblo/kit/build.h"
#include "engine/dsp/tamblo/kit/effective.h"
#include "engine/util/background.h"
#include "engine/util/paths.h"

namespace dsp::tamblo::kit {

namespace {

// The thread's name, within the 15 bytes Linux allows.
constexpr const char* kLoaderThreadName = "tamblo-kit-load";

// Idle kits and failures kept at each collection.
constexpr size_t kKeep = 2;

struct Cache {
  std::mutex mutex;
  std::condition_variable finished;  // notified whenever a load ends
  std::unordered_map<uint64_t, Entry> entries;
  uint64_t tick = 0;
};

// Created on first use, never dropped.
Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

std::atomic<uint64_t> g_starts{0};
std::atomic<uint64_t> g_requests{0};
std::atomic<unsigned> g_fail_starts{0};

float progress_of(const std::atomic<uint32_t>& word) { return std::bit_cast<float>(word.load()); }

Status status_locked(Cache& c, uint64_t key) {
  auto it = c.entries.find(key);
  if (it == c.entries.end()) return {Status::Unknown{}};
  if (auto* l = std::get_if<Entry::Loading>(&it->second.v)) return {Status::Loading{progress_of(*l->progress)}};
  if (auto* r = std::get_if<Entry::Ready>(&it->second.v)) return {Status::Ready{r->kit}};
  return {Status::Failed{std::get<Entry::Failed>(it->second.v).text}};
}

// The collection, under the lock: idle ready kits (held by the cache alone) and failed entries
// are candidates, newest use first (failures stamped 0); all but the first two leave the cache.
// The removed entries are handed back so that the caller frees them after unlocking: the last
// reference to a large kit's samples must not be dropped while every other caller waits.
std::vector<Entry> collect(Cache& c) {
  struct Candidate {
    uint64_t key;
    uint64_t stamp;
  };
  std::vector<Candidate> candidates;
  for (const auto& [key, e] : c.entries) {
    if (auto* r = std::get_if<Entry::Ready>(&e.v)) {
      if (r->kit.use_count() == 1) candidates.push_back({key, r->last_used});
    } else if (std::holds_alternative<Entry::Failed>(e.v)) {
      candidates.push_back({key, 0});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.stamp > b.stamp; });
  std::vector<Entry> removed;
  for (size_t i = kKeep; i < candidates.size(); ++i) {
    auto node = c.entries.extract(candidates[i].key);
    removed.push_back(std::move(node.mapped()));
  }
  return removed;
}

// The loader thread's work: read, apply the assignments, build, then publish under the lock.
// Everything let go of (the replaced kits of the slots, the slots themselves when this was
// their last holder) is freed after unlocking.
void run_load(const LoadSpec& spec, uint64_t key, const std::shared_ptr<std::atomic<uint32_t>>& progress) {
  std::shared_ptr<const Kit> built;
  std::string failure;
  try {
    util::Result<Manifest> m = Manifest::read(spec.dir);
    if (!m) {
      failure = m.error();
    } else {
      built = std::make_shared<const Kit>(
          load(key, spec.dir, effective(*m, spec.samples), spec.muted_mics, *progress, spec.rate));
    }
  } catch (const std::exception& e) {
    // An entry left loading would never be collected, so a failure of any kind ends the load.
    built.reset();
    failure = std::string("cannot load the kit: ") + e.what();
  }

  Cache& c = cache();
  if (util::background::stopping()) {
    // The module is being unloaded: what was read is incomplete and is kept nowhere.
    std::unordered_map<uint64_t, Entry>::node_type dropped;
    std::lock_guard lock(c.mutex);
    dropped = c.entries.extract(key);
    c.finished.notify_all();
    return;
  }
  std::vector<std::shared_ptr<Slot>> served;
  std::vector<std::shared_ptr<const Kit>> replaced;
  std::unordered_map<uint64_t, Entry>::node_type taken;
  {
    std::lock_guard lock(c.mutex);
    taken = c.entries.extract(key);
    ++c.tick;
    if (built) {
      if (!taken.empty())
        if (auto* l = std::get_if<Entry::Loading>(&taken.mapped().v))
          for (const std::weak_ptr<Slot>& w : l->waiters)
            if (std::shared_ptr<Slot> s = w.lock()) {
              if (s->want.load(std::memory_order_acquire) == key) replaced.push_back(s->kit.publish(built));
              served.push_back(std::move(s));
            }
      // Moved in: once woken, waiters count the holders, and the loader must not be one.
      c.entries.insert_or_assign(key, Entry{Entry::Ready{std::move(built), c.tick}});
    } else {
      c.entries.insert_or_assign(key, Entry{Entry::Failed{failure}});
    }
    c.finished.notify_all();
  }
}

bool start_refused() {
  unsigned n = g_fail_starts.load();
  while (n > 0)
    if (g_fail_starts.compare_exchange_weak(n, n - 1)) return true;
  return false;
}

}  // namespace

Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& slot) {
  g_requests.fetch_add(1);
  const uint64_t key = spec.key();
  Cache& c = cache();
  std::vector<Entry> removed;
  auto progress = std::make_shared<std::atomic<uint32_t>>(std::bit_cast<uint32_t>(0.0f));
  {
    std::lock_guard lock(c.mutex);
    ++c.tick;
    auto it = c.entries.find(key);
    if (it != c.entries.end()) {
      if (auto* l = std::get_if<Entry::Loading>(&it->second.v)) {
        if (slot) l->waiters.push_back(slot);
        return {Status::Loading{progress_of(*l->progress)}};
      }
      if (auto* r = std::get_if<Entry::Ready>(&it->second.v)) {
        r->last_used = c.tick;
        return {Status::Ready{r->kit}};
      }
      return {Status::Failed{std::get<Entry::Failed>(it->second.v).text}};
    }
    removed = collect(c);
    Entry::Loading loading{{}, util::last_normal_name(spec.dir), progress};
    if (slot) loading.waiters.push_back(slot);
    c.entries.emplace(key, Entry{std::move(loading)});
  }
  removed.clear();  // frees collected kits with no lock held

  try {
    if (start_refused()) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    util::background::start(kLoaderThreadName, [spec, key, progress] { run_load(spec, key, progress); });
    g_starts.fetch_add(1);
  } catch (const std::system_error& e) {
    const std::string reason = e.code().message();
    std::lock_guard lock(c.mutex);
    c.entries.insert_or_assign(key, Entry{Entry::Failed{"could not start the kit loader: " + reason}});
    c.finished.notify_all();
    return {Status::Failed{reason}};
  }
  return {Status::Loading{0.0f}};
}

Status status(uint64_t key) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return status_locked(c, key);
}

Status wait(uint64_t key, std::chrono::nanoseconds timeout) {
  Cache& c = cache();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(c.mutex);
  for (;;) {
    auto it = c.entries.find(key);
    if (it == c.entries.end() || !std::holds_alternative<Entry::Loading>(it->second.v)) break;
    if (c.finished.wait_until(lock, deadline) == std::cv_status::timeout) {
      it = c.entries.find(key);
      if (it == c.entries.end() || !std::holds_alternative<Entry::Loading>(it->second.v)) break;
      return {Status::Loading{0.0f}};
    }
  }
  return status_locked(c, key);
}

std::vector<ReportRow> report() {
  Cache& c = cache();
  std::vector<ReportRow> rows;
  std::lock_guard lock(c.mutex);
  for (const auto& [key, e] : c.entries) {
    if (auto* l = std::get_if<Entry::Loading>(&e.v)) {
      rows.push_back({l->name + " (loading)", 0, 0});
    } else if (auto* r = std::get_if<Entry::Ready>(&e.v)) {
      const long holders = r->kit.use_count();
      rows.push_back({r->kit->manifest.name, r->kit->bytes, size_t(holders > 1 ? holders - 1 : 0)});
    }
  }
  return rows;
}

uint64_t loader_starts() { return g_starts.load(); }
uint64_t request_calls() { return g_requests.load(); }
void fail_loader_starts_for_tests(unsigned n) { g_fail_starts.store(n); }

void put_entry_for_tests(uint64_t key, Entry entry) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  c.entries.insert_or_assign(key, std::move(entry));
}

bool has_entry_for_tests(uint64_t key) {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.entries.count(key) != 0;
}

void clear_cache_for_tests() {
  std::unordered_map<uint64_t, Entry> gone;
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  gone.swap(c.entries);
}

}  // namespace dsp::tamblo::kit
