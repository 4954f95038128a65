#pragma once
// The process-wide kit load cache: one entry per load key, so every processor asking for the
// same kit shares one "tamblo-kit-load" thread and one `Kit`. A request answers at once; the
// loader thread reads kit.json, applies the user's assignments, builds the kit and hands it to
// every slot still wanting it. Idle kits beyond the two used last are let go at the next new
// request. Never called on the audio thread; no lock is held while files are read, kits are
// built or kits are freed.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/dsp/tamblo/kit/kit.h"
#include "engine/dsp/tamblo/kit/load_spec.h"
#include "engine/dsp/tamblo/kit/slot.h"

namespace dsp::tamblo::kit {

// What the cache says about a key.
struct Status {
  struct Unknown {
    bool operator==(const Unknown&) const = default;
  };
  struct Loading {
    float progress = 0.0f;  // share of the files decoded, 0..1
    bool operator==(const Loading&) const = default;
  };
  struct Ready {
    std::shared_ptr<const Kit> kit;
    bool operator==(const Ready&) const = default;
  };
  struct Failed {
    std::string text;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Unknown, Loading, Ready, Failed> v;

  bool unknown() const { return std::holds_alternative<Unknown>(v); }
  bool loading() const { return std::holds_alternative<Loading>(v); }
  bool ready() const { return std::holds_alternative<Ready>(v); }
  bool failed() const { return std::holds_alternative<Failed>(v); }
  float progress() const { return loading() ? std::get<Loading>(v).progress : 0.0f; }
  std::shared_ptr<const Kit> kit() const { return ready() ? std::get<Ready>(v).kit : nullptr; }
  std::string text() const { return failed() ? std::get<Failed>(v).text : std::string(); }
};

// One cache entry.
struct Entry {
  struct Loading {
    std::vector<std::weak_ptr<Slot>> waiters;  // slots that asked while it loads (duplicates kept)
    std::string name;                          // the folder's last component, for the report
    std::shared_ptr<std::atomic<uint32_t>> progress;  // 32-bit float bits, shared with the build
  };
  struct Ready {
    std::shared_ptr<const Kit> kit;  // the cache's own reference
    uint64_t last_used = 0;          // `tick` when last asked for
  };
  struct Failed {
    std::string text;
  };
  std::variant<Loading, Ready, Failed> v;
};

// The kit for `spec` as the cache knows it now, starting a load for a new key (answered as
// `Loading` 0.0). While it loads, `slot` is registered to receive the kit when its `want` still
// equals the key. A failed key answers its text again until it is collected. A loader thread
// that cannot start makes the entry `Failed` with "could not start the kit loader: {reason}"
// and answers `Failed` with the reason.
Status request(const LoadSpec& spec, const std::shared_ptr<Slot>& slot = nullptr);

// What the cache holds for `key`, without side effects.
Status status(uint64_t key);

// Blocks until `key` is no longer loading or `timeout` passes (then answers `Loading` 0.0).
Status wait(uint64_t key, std::chrono::nanoseconds timeout);

// One line of the report: a loading kit ("{name} (loading)", 0, 0) or a ready one (its name,
// its bytes, the holders besides the cache).
struct ReportRow {
  std::string text;
  size_t bytes = 0;
  size_t users = 0;
  bool operator==(const ReportRow&) const = default;
};
std::vector<ReportRow> report();

// Test seams: loader threads started so far; calls of `request`; make the next n loader thread starts fail as if
// the system refused; put an entry in place and read a ready entry's stamp; empty the cache
// (only while no load runs).
uint64_t loader_starts();
// Calls of `request` so far.
uint64_t request_calls();
void fail_loader_starts_for_tests(unsigned n);
void put_entry_for_tests(uint64_t key, Entry entry);
bool has_entry_for_tests(uint64_t key);
void clear_cache_for_tests();

}  // namespace dsp::tamblo::kit
