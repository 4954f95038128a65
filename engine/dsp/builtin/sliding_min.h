#pragma once
// The smallest of the newest `window` values pushed so far, in constant time per value.
//
// A plain scan of the window costs `window` comparisons per value, which at look-ahead lengths of
// hundreds of samples dominates a limiter and grows with the square of the sample rate. The
// monotonic queue keeps only the values that can still become the minimum: each new value evicts
// every queued value not smaller than itself (they leave the window before it and can never be
// the answer again), and the front leaves once it is older than the window. The queued values
// rise from front to back, so the front is the minimum. Every value enters and leaves at most
// once. The answer is the same float the plain scan gives: both pick one of the stored values.
//
// Storage is a ring of `window` slots sized in `resize` (the queue never holds more than the
// window); `push` and `clear` never allocate.
#include <cstdint>
#include <vector>

namespace dsp::builtin {

class SlidingMin {
 public:
  // Sizes the ring for a window of `window` values (at least 1) and clears it. Allocates.
  void resize(uint32_t window) {
    window_ = window < 1 ? 1 : window;
    slots_.assign(window_, Slot{});
    clear();
  }
  // Forgets every value: the window is empty again.
  void clear() {
    head_ = 0;
    size_ = 0;
    count_ = 0;
  }

  uint32_t window() const { return window_; }

  // Adds a value and answers the smallest of the newest `window` values, this one included.
  inline float push(float v) {
    // Drop from the back every value this one makes irrelevant.
    while (size_ > 0 && back().value >= v) --size_;
    // Drop from the front the value that has just left the window (at most one per push).
    if (size_ > 0 && count_ - slots_[head_].index >= window_) {
      head_ = head_ + 1 == window_ ? 0 : head_ + 1;
      --size_;
    }
    uint32_t tail = head_ + size_;
    if (tail >= window_) tail -= window_;
    slots_[tail] = Slot{v, count_};
    ++size_;
    ++count_;
    return slots_[head_].value;
  }

 private:
  struct Slot {
    float value = 0.0f;
    uint64_t index = 0;  // position in the stream of pushed values
  };
  const Slot& back() const {
    uint32_t i = head_ + size_ - 1;
    if (i >= window_) i -= window_;
    return slots_[i];
  }

  std::vector<Slot> slots_ = std::vector<Slot>(1);
  uint32_t window_ = 1;
  uint32_t head_ = 0;
  uint32_t size_ = 0;
  uint64_t count_ = 0;
};

}  // namespace dsp::builtin
