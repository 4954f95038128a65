#pragma once
// A shared pointer that one thread swaps while others read it: readers (the audio thread among
// them) never wait, lock or allocate; writers take turns and wait only for readers that are
// copying the pointer at that moment.
//
// Written here because the standard library's atomic shared pointer in GCC 12 releases its
// internal lock bit with relaxed order after a load, so a load's read of the pointer is not
// ordered before a following swap (a data race that a thread checker reports, and on arm64 a
// load could pair a new pointer with the old count).
//
// Two cells hold the current and the previous value; `current_` names the one readers copy.
// A writer fills the other cell, publishes it, waits until no reader is inside `load` (so none
// still copies the old cell), then takes the old value out. Every step is sequentially
// consistent, so a reader either counted itself before the writer looked, or sees the new cell.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace util {

template <class T>
class SwapPtr {
 public:
  SwapPtr() = default;
  explicit SwapPtr(std::shared_ptr<T> value) { cells_[0] = std::move(value); }
  SwapPtr(const SwapPtr&) = delete;
  SwapPtr& operator=(const SwapPtr&) = delete;

  // A new reference to the current value (null when empty). Wait-free, allocation-free.
  std::shared_ptr<T> load() const noexcept {
    readers_.fetch_add(1);
    std::shared_ptr<T> out = cells_[current_.load()];
    readers_.fetch_sub(1);
    return out;
  }

  // Makes `value` current and answers the value it replaces, which the caller drops where it
  // chooses (off the audio thread).
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) noexcept {
    std::lock_guard lock(write_);
    const unsigned old = current_.load();
    const unsigned next = 1 - old;
    cells_[next] = std::move(value);  // no reader looks at this cell (see below)
    current_.store(next);
    // Readers that chose the old cell before the store are still counted; once none is, no
    // reader copies the old cell until it becomes current again.
    while (readers_.load() != 0) std::this_thread::yield();
    return std::move(cells_[old]);
  }

  void store(std::shared_ptr<T> value) noexcept { exchange(std::move(value)); }

 private:
  mutable std::atomic<uint32_t> readers_{0};
  std::atomic<unsigned> current_{0};
  std::shared_ptr<T> cells_[2];
  std::mutex write_;
};

}  // namespace util
