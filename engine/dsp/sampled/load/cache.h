#pragma once
// The process-wide cache of loaded instruments, shared by every player and panel: requests by
// load key, one detached "sampled-load" thread per miss, delivery into the waiting players'
// slots, waiting with a deadline, status snapshots and the memory report. One mutex and one
// condition variable guard it; the mutex is held only for map work, never while files are read
// or decoded, and never on the audio thread (which only reads its slot's pointer).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/dsp/sampled/load/build.h"
#include "engine/dsp/common/handover.h"
#include "engine/dsp/sampled/load/inst.h"
#include "engine/dsp/sampled/load/load_request.h"

namespace dsp::sampled::load {

using InstPtr = std::shared_ptr<const Inst>;
// An instrument the audio thread plays.
using Held = dsp::common::Handover<const Inst>::Held;

// Shared between one player and the loader. The player stores the key it wants (release) before
// it requests; the loader swaps the finished instrument in only while the key still matches.
// The audio thread takes a new `inst` at a block start without waiting, and hands the one it lets
// go back for the main side to free.
struct Slot {
  std::atomic<uint64_t> key{0};     // 0: nothing wanted
  dsp::common::Handover<const Inst> inst;  // null: no instrument
};

struct Status {
  enum class Kind : uint8_t { Unknown, Loading, Ready, Failed };
  Kind kind = Kind::Unknown;
  float progress = 0.0f;  // Loading: fraction of the files decoded
  InstPtr inst;           // Ready
  std::string text;       // Failed

  static Status unknown() { return {}; }
  static Status loading(float progress) { return {Kind::Loading, progress, nullptr, {}}; }
  static Status ready(InstPtr inst) { return {Kind::Ready, 0.0f, std::move(inst), {}}; }
  static Status failed(std::string text) { return {Kind::Failed, 0.0f, nullptr, std::move(text)}; }
};

// One row of the memory report: a name, the bytes of its samples, its holders besides the cache,
// and the instrument folder (two instruments may share a name; their folders differ).
using ReportRow = std::tuple<std::string, uint64_t, uint64_t, std::filesystem::path>;

// Starts `job` on a new thread that is left to run on its own; throws std::system_error when no
// thread can be started.
using Starter = std::function<void(std::function<void()> job)>;

// The default: a detached thread named "sampled-load".
void start_loader_thread(std::function<void()> job);

class Cache {
 public:
  // Raises the tick. A known key answers at once: Ready (stamped as used now), Failed (its
  // text; no retry) or Loading (the slot joins the waiters). A miss evicts idle entries (below),
  // stores Loading and starts the loader through `start`: answers Loading 0, or when no thread
  // starts stores Failed "could not start the instrument loader: {}" and answers Failed with
  // the system's text.
  //
  // Eviction: of the ready instruments the cache alone holds (by their use tick) and the failed
  // entries (tick 0), the two with the highest ticks stay; loading entries and instruments in
  // use always stay. What goes is freed after the lock is released.
  Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& slot, const Starter& start = start_loader_thread);

  // The key's status without waiting.
  Status status(uint64_t key) const;

  // Waits while the key is loading, until the monotonic deadline now + the time-out: a time-out
  // answers Loading 0; otherwise the key's status (Unknown at once for an unknown key).
  Status wait(uint64_t key, uint64_t seconds, uint32_t nanoseconds) const;

  // One row per entry in map order: "{label} (loading)", 0, 0 for a load; the manifest's name,
  // the instrument's bytes and its holders other than the cache for a ready one; none for a
  // failure. Each row carries the requested folder.
  std::vector<ReportRow> report() const;

  // The loader thread's work for `key`: read the manifest, build the instrument, then deliver.
  void run_load(uint64_t key, const std::filesystem::path& dir, double rate, const Progress& progress);

 private:
  struct Loading {
    std::vector<std::weak_ptr<Slot>> waiters;
    std::string label;
    std::filesystem::path dir;
    Progress progress;
  };
  struct Ready {
    InstPtr inst;
    uint64_t used = 0;
  };
  struct Failed {
    std::string text;
  };
  using Entry = std::variant<Loading, Ready, Failed>;

  static Status status_of(const Entry& e);
  // Moves the evicted entries into `dropped`.
  void evict(std::vector<Entry>& dropped);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::unordered_map<uint64_t, Entry> map_;
  uint64_t tick_ = 0;
};

// The one cache of the process, made on first use and never destroyed.
Cache& cache();

Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& slot);
Status status(uint64_t key);
Status wait(uint64_t key, uint64_t seconds, uint32_t nanoseconds);
std::vector<ReportRow> report();

}  // namespace dsp::sampled::load
