#pragma once
// The block an instance shares between its main thread, its audio thread and its editor.
// Everything here is an atomic or a lock-free ring, so no thread ever waits on another.
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>

#include <boost/lockfree/spsc_queue.hpp>

#include "clap-plugins/params/table.h"
#include "clap-plugins/rt/gui_ev.h"

namespace dsp::tap {
struct FxTap;
}

namespace rt {

// Bits of the flag word. A raise on the audio thread is followed by a callback request.
enum FlagBit : uint32_t {
  kRestart = 1,    // latency changed: ask the host to restart (once per activation)
  kPrepare = 2,    // a change needs main-thread preparation
  kFullMap = 4,    // the audio thread hands the whole map to set_params
  kDrain = 8,      // the return rings hold builds or leftovers to free
  kRebuild = 16,   // the device's own data changed: rebuild without crossfade
  kLearned = 32,   // a controller was learned: the host state is dirty
};

inline constexpr uint32_t kCcCount = 120;
inline constexpr uint32_t kGuiRing = 1024;

struct Shared {
  explicit Shared(const params::Table& table);

  const params::Table& table;
  const uint32_t count;

  double value(uint32_t i) const { return std::bit_cast<double>(values_[i].load(std::memory_order_acquire)); }
  void store(uint32_t i, double v) { values_[i].store(std::bit_cast<uint64_t>(v), std::memory_order_release); }
  double host_value(uint32_t i) const { return std::bit_cast<double>(host_values_[i].load(std::memory_order_relaxed)); }
  void store_host_value(uint32_t i, double v) { host_values_[i].store(std::bit_cast<uint64_t>(v), std::memory_order_relaxed); }

  uint32_t raise(uint32_t bits) { return flags.fetch_or(bits, std::memory_order_acq_rel); }
  // Clears and answers the given bits.
  uint32_t take(uint32_t bits) { return flags.fetch_and(~bits, std::memory_order_acq_rel) & bits; }

  // The metering tap of the live build. Only the main thread and the editor (also on the main
  // thread) touch it; the audio thread never does, so a plain mutex is enough here. Each tap
  // published starts a generation, which publish_tap answers.
  uint64_t publish_tap(std::shared_ptr<dsp::tap::FxTap> tap);
  std::shared_ptr<dsp::tap::FxTap> load_tap() const;
  // The audio thread, after each block: the build of this tap generation has run one (0 after a
  // reset). Until the published tap's generation has run a block, its meter words hold nothing
  // measured and the editor shows its meters' silent values.
  void tap_ran(uint64_t generation) { ran_generation_.store(generation, std::memory_order_release); }
  bool tap_measured() const {
    const uint64_t ran = ran_generation_.load(std::memory_order_acquire);
    return ran != 0 && ran == tap_generation_.load(std::memory_order_acquire);
  }

  std::atomic<uint64_t> tempo_bits{std::bit_cast<uint64_t>(120.0)};
  std::atomic<uint64_t> position_seconds_bits{0};
  std::atomic<bool> playing{false};
  std::array<std::atomic<uint32_t>, kCcCount> cc_map{};  // parameter index + 1, or 0
  std::atomic<uint32_t> flags{0};
  std::atomic<uint32_t> latency{0};
  // The device's ring-out beyond its latency at the settings the main thread last saw, in frames;
  // kEndlessTail for an output that can go on forever.
  static constexpr uint32_t kEndlessTail = uint32_t(INT32_MAX);
  std::atomic<uint32_t> tail{kEndlessTail};
  std::atomic<uint64_t> dropped{0};
  std::atomic<uint64_t> cleaned_in{0};   // input samples held to the input bound or made 0
  std::atomic<uint64_t> zeroed_out{0};   // non-finite output samples made 0
  std::atomic<uint32_t> learn{0};  // parameter index + 1 while armed
  std::atomic<bool> active{false};
  std::atomic<float> sample_rate{48000.0f};

  // Editor -> audio thread.
  boost::lockfree::spsc_queue<GuiEv> gui{kGuiRing};

 private:
  std::unique_ptr<std::atomic<uint64_t>[]> values_;
  std::unique_ptr<std::atomic<uint64_t>[]> host_values_;
  mutable std::mutex tap_mutex_;
  std::shared_ptr<dsp::tap::FxTap> tap_;
  std::atomic<uint64_t> tap_generation_{0}, ran_generation_{0};
};

}  // namespace rt
