#pragma once
// Instruments the audio thread lets go of, carried to the main thread to be freed there: a
// fixed single-producer single-consumer ring of shared references. The audio thread parks a
// reference (a move: no allocation, no free); the main thread drains the ring, dropping what it
// holds. A full ring refuses, and the audio thread then keeps its reference for later.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "engine/dsp/sampled/load/cache.h"

namespace dsp::sampled::player {

class ReleaseRing {
 public:
  static constexpr size_t kSlots = 8;

  // Audio thread: moves `inst` into the ring; false (and `inst` untouched) when it is full.
  bool park(load::InstPtr& inst) noexcept {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= kSlots) return false;
    slots_[head % kSlots] = std::move(inst);
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // Main thread: drops every parked reference.
  void drain() noexcept {
    size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
      slots_[tail % kSlots].reset();
      tail_.store(++tail, std::memory_order_release);
    }
  }

  size_t parked() const noexcept {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<load::InstPtr, kSlots> slots_{};
  std::atomic<size_t> head_{0};
  std::atomic<size_t> tail_{0};
};

}  // namespace dsp::sampled::player
