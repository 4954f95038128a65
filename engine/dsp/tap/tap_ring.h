#pragma once
// A lock-free ring of float values with one writer (a device on the audio thread) and any number
// of readers (panels). Values are stored as bits in atomic words; the written count only grows.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>

namespace dsp::tap {

class TapRing {
 public:
  explicit TapRing(uint32_t size)
      : cap_(std::bit_ceil(size < 2 ? 2u : size)), buf_(new std::atomic<uint32_t>[cap_]) {
    for (uint32_t i = 0; i < cap_; ++i) buf_[i].store(0, std::memory_order_relaxed);
  }

  uint32_t capacity() const { return cap_; }
  uint64_t written() const { return written_.load(std::memory_order_acquire); }

  void push(float v) {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    buf_[w & (cap_ - 1)].store(std::bit_cast<uint32_t>(v), std::memory_order_relaxed);
    written_.store(w + 1, std::memory_order_release);
  }

  // n values at once: readers see them all when the count moves (one release store of the
  // count per block, after the values).
  void push_span(const float* v, uint32_t n) {
    push_runs(n, [v](std::atomic<uint32_t>* out, uint32_t done, uint32_t run) { store_words(out, v + done, run); });
  }

  // (left[i] + right[i]) / 2 of n frames, as 0.5f * (left[i] + right[i]), at once.
  void push_mono(const float* left, const float* right, uint32_t n) {
    push_runs(n, [left, right](std::atomic<uint32_t>* out, uint32_t done, uint32_t run) {
      store_mono(out, left + done, right + done, run);
    });
  }

  float at(uint64_t index) const {
    return std::bit_cast<float>(buf_[index & (cap_ - 1)].load(std::memory_order_relaxed));
  }

  // The newest out.size() values, oldest first; zeros in front when fewer were written.
  void read_newest(std::span<float> out) const { read_until(written(), out); }

  // The out.size() values written just before value number `end` (a count taken from
  // `written()` earlier, so at most the present one), oldest first; zeros in front for the
  // places before the first value and for those the ring no longer holds. Readers of two rings
  // that one writer fills in step (left and right samples) end both at the smaller count, so
  // that the values they pair are of the same age.
  void read_until(uint64_t end, std::span<float> out) const {
    const uint64_t w = written();
    const uint64_t e = std::min(end, w);
    const uint64_t first = w > cap_ ? w - cap_ : 0;  // the oldest value the ring still holds
    const uint64_t n = out.size();
    const uint64_t avail = e > first ? std::min<uint64_t>(n, e - first) : 0;
    const uint64_t pad = n - avail;
    for (uint64_t i = 0; i < pad; ++i) out[i] = 0.0f;
    for (uint64_t i = 0; i < avail; ++i) out[pad + i] = at(e - avail + i);
  }

 private:
  // Stores n words (tap_ring.cpp, in vectors).
  static void store_words(std::atomic<uint32_t>* out, const float* in, uint32_t n);
  static void store_mono(std::atomic<uint32_t>* out, const float* left, const float* right, uint32_t n);

  // Calls store(out, done, run) for the runs of consecutive slots the next n values take (one to
  // the buffer's end, then from its start), then publishes them with the count.
  template <class Store>
  void push_runs(uint32_t n, Store&& store) {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    const uint64_t mask = cap_ - 1;
    for (uint32_t done = 0; done < n;) {
      const uint64_t at = (w + done) & mask;
      const uint32_t run = uint32_t(std::min<uint64_t>(n - done, cap_ - at));
      store(buf_.get() + at, done, run);
      done += run;
    }
    written_.store(w + n, std::memory_order_release);
  }

  uint32_t cap_;
  std::unique_ptr<std::atomic<uint32_t>[]> buf_;
  std::atomic<uint64_t> written_{0};
};

}  // namespace dsp::tap
