#pragma once
// The slicer's source recordings: loaded once, kept in one process-wide cache shared by every
// slicer device, the commands and the panel, and handed to a processor's audio thread through
// its source slot by a detached loader thread.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/tamblo/pcm.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/util/result.h"

namespace dsp::pelkin::engine {

// The meter words of the slicer's tap, by slot: written by its processor, read by its panel.
namespace meter {
inline constexpr int kHeld = 0;        // 1 while a source is held
inline constexpr int kSelected = 1;    // the selected cut
inline constexpr int kBusy = 2;        // the sounding voices
inline constexpr int kPeak = 3;        // the block peak
inline constexpr int kCut = 4;         // the cut last played
inline constexpr int kPosition = 5;    // the newest voice's position, s (-1 for none)
inline constexpr int kCuts = 6;        // the number of cuts
inline constexpr int kLoading = 7;     // 1 while the source loads
inline constexpr int kHitFirst = 8;    // kHitFirst + k: the highest level a voice of cut k reached
inline constexpr int kHitCuts = 40;    // ... for the cuts below this one
}  // namespace meter

// A loaded recording, immutable once made.
struct Source {
  std::string path;                              // as loaded, compared byte for byte
  std::shared_ptr<const tamblo::pcm::Pcm> samples;  // every channel at the file's own rate
  float rate = 0.0f;                             // the file's sample rate
};

using SourcePtr = std::shared_ptr<const Source>;

// A processor's source slot, filled at most once by the one loader started for it and read by
// the audio thread without blocking or allocating. A processor that changes its source takes a
// new slot, so a loader still running for the old path fills a slot that nothing reads. The
// recording carries its path, so a reader can tell one loaded for another state.
//
// Written once rather than swapped: the hand-over is one flag with release and acquire order and
// never locks (the standard library's atomic shared pointer here locks a bit and releases a load
// with relaxed order, which a thread checker rightly reports against a concurrent swap).
class SourceSlot {
 public:
  // Stores the recording unless the slot was filled before (a second fill is dropped).
  void fill(SourcePtr source) noexcept {
    int empty = kEmpty;
    if (!state_.compare_exchange_strong(empty, kFilling, std::memory_order_acquire)) return;
    source_ = std::move(source);
    state_.store(kFilled, std::memory_order_release);
  }
  // A new reference to the recording, or none while the slot is empty.
  SourcePtr load() const noexcept {
    return state_.load(std::memory_order_acquire) == kFilled ? source_ : nullptr;
  }

 private:
  static constexpr int kEmpty = 0, kFilling = 1, kFilled = 2;
  std::atomic<int> state_{kEmpty};
  SourcePtr source_;
};

// Longest recording one source may hold.
inline constexpr double kLongestSeconds = 30.0 * 60.0;

// The process-wide cache: strong references in insertion order. The mutex is held only for a
// lookup, an append and the trimming, never while decoding.
class KeepAlive {
 public:
  static constexpr size_t kEntries = 12;

  SourcePtr find(const std::string& path) const;
  // Appends, then drops the oldest entries that nothing else holds while more than 12 remain.
  void add(SourcePtr source);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SourcePtr> list_;
};

// The one cache of the process, made on first use.
KeepAlive& keep_alive();

// The cached recording of `path`, or else the decoded file (every channel into a Pcm) added to
// the cache. Decoder errors come back unchanged; a file longer than 30 minutes is refused.
util::Result<SourcePtr> load_source(const std::string& path);

// Loads `path` on an unnamed, detached thread that holds its own references to the slot and the
// tap: on success the recording fills the slot (an error is dropped); in both cases
// meter word 7 goes back to 0. The caller sets word 7 to 1 before.
void start_loader(std::string path, std::shared_ptr<SourceSlot> slot, std::shared_ptr<tap::FxTap> tap);

// The waveform summary the panel draws: (minimum, maximum) per column and the length.
struct Overview {
  std::vector<std::pair<float, float>> columns;
  double seconds = 0.0;
};

// max(columns, 1) columns over the recording, each from every 4th stored frame of its range
// (channel 0, or the mean of channels 0 and 1), without interpolation; none when the recording
// does not load.
std::optional<Overview> overview(const std::string& path, size_t columns);

}  // namespace dsp::pelkin::engine
