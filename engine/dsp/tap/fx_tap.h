#pragma once
// A device's metering tap, shared with its panel: rings of values, 48 meter words, and the rates
// of the rings. One writer (the device), lock-free readers.
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/dsp/tap/tap_ring.h"

namespace dsp::tap {

struct FxTap {
  static constexpr int kMeterWords = 48;

  // One ring per capacity; with none the tap has meter words only.
  static std::shared_ptr<FxTap> make(std::span<const uint32_t> capacities) {
    auto t = std::make_shared<FxTap>();
    t->rings.reserve(capacities.size());
    for (uint32_t c : capacities) t->rings.push_back(std::make_unique<TapRing>(c));
    return t;
  }
  static std::shared_ptr<FxTap> make(size_t count, uint32_t capacity) {
    std::vector<uint32_t> caps(count, capacity);
    return make(caps);
  }

  float load(int i) const { return std::bit_cast<float>(meters[i].load(std::memory_order_relaxed)); }
  void store(int i, float v) { meters[i].store(std::bit_cast<uint32_t>(v), std::memory_order_relaxed); }
  // Reads a word and puts 0 in its place, so that a peak the device raises is never lost.
  float take(int i) { return std::bit_cast<float>(meters[i].exchange(0, std::memory_order_relaxed)); }
  // Raises word i to at least v (peak words written by the audio thread).
  void raise(int i, float v) {
    uint32_t cur = meters[i].load(std::memory_order_relaxed);
    while (std::bit_cast<float>(cur) < v &&
           !meters[i].compare_exchange_weak(cur, std::bit_cast<uint32_t>(v), std::memory_order_relaxed)) {
    }
  }

  void set_rates(float sample_rate_hz, float history_rate_hz) {
    sample_rate.store(std::bit_cast<uint32_t>(sample_rate_hz), std::memory_order_relaxed);
    history_rate.store(std::bit_cast<uint32_t>(history_rate_hz), std::memory_order_relaxed);
  }
  float rate() const { return std::bit_cast<float>(sample_rate.load(std::memory_order_relaxed)); }
  float hist_rate() const { return std::bit_cast<float>(history_rate.load(std::memory_order_relaxed)); }

  TapRing* ring(size_t i) const { return i < rings.size() ? rings[i].get() : nullptr; }

  std::vector<std::unique_ptr<TapRing>> rings;
  std::atomic<uint32_t> meters[kMeterWords] = {};
  std::atomic<uint32_t> history_rate{0};
  std::atomic<uint32_t> sample_rate{std::bit_cast<uint32_t>(48000.0f)};
};

}  // namespace dsp::tap

namespace tap = dsp::tap;
