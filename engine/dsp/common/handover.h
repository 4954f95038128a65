#pragma once
// The hand-over of data that the main side prepares (the main thread, or a loader thread) to the
// audio thread that plays it, and back again once the audio thread lets it go:
//
//   main side                         audio thread
//   publish(value) ──── pending ────▶ take(held)          the newest published value
//                                     ... plays held.get() ...
//   collect() ◀──────── retired ───── retire(held)        let go; freed by the main side
//
// The audio thread only swaps pointers: it never allocates, frees, locks or waits. A value the
// audio thread never took is freed by the publisher that replaces it; one it took is parked in
// the retired list, which the main side empties when it chooses (its next main-thread call), so
// the last reference to loaded data is never dropped on the audio thread.
//
// Publishers take turns under a lock (main side only). There is one audio thread per hand-over.
#include <atomic>
#include <cassert>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace dsp::common {

template <class T>
class Handover {
 public:
  using Ptr = std::shared_ptr<T>;

 private:
  struct Node {
    Ptr value;
    Node* next = nullptr;
  };

 public:
  // A value the audio thread holds: moving it frees nothing. Only the main side drops a
  // non-empty one (the processor's destruction, a test); the audio thread retires it instead.
  class Held {
   public:
    Held() = default;
    // Main side: holds `value` without any hand-over (allocates).
    explicit Held(Ptr value) : node_(new Node{std::move(value)}) {}
    Held(Held&& o) noexcept : node_(std::exchange(o.node_, nullptr)) {}
    Held& operator=(Held&& o) noexcept {
      assert((!node_ || node_ == o.node_) && "retire a held value before replacing it");
      if (this != &o) {
        delete node_;
        node_ = std::exchange(o.node_, nullptr);
      }
      return *this;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { delete node_; }

    T* get() const noexcept { return node_ ? node_->value.get() : nullptr; }
    T& operator*() const noexcept { return *get(); }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    // The shared reference (an empty one when nothing is held); main side, for reading.
    const Ptr& shared() const noexcept {
      static const Ptr kNone;
      return node_ ? node_->value : kNone;
    }

   private:
    friend class Handover;
    Node* node_ = nullptr;
  };

  Handover() = default;
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;
  ~Handover() {
    delete pending_.exchange(nullptr);
    collect();
  }

  // Main side: makes `value` (which may be empty) the one the audio thread takes next, and
  // answers the value it replaces if the audio thread never took it, for the caller to drop
  // where it chooses.
  Ptr publish(Ptr value) {
    Node* node = new Node{value};
    std::lock_guard lock(publish_);
    latest_ = value;
    std::unique_ptr<Node> replaced(pending_.exchange(node, std::memory_order_acq_rel));
    return replaced ? std::move(replaced->value) : Ptr();
  }

  // Main side: the value last published while something still holds it (empty otherwise).
  Ptr latest() const {
    std::lock_guard lock(publish_);
    return latest_.lock();
  }

  // Main side: frees what the audio thread retired.
  void collect() noexcept {
    Node* n = retired_.exchange(nullptr, std::memory_order_acquire);
    while (n) {
      Node* next = n->next;
      delete n;
      retired_count_.fetch_sub(1, std::memory_order_relaxed);
      n = next;
    }
  }

  // How many retired values wait for `collect`.
  size_t retired() const noexcept { return retired_count_.load(std::memory_order_relaxed); }

  // Audio thread: whether a published value waits to be taken.
  bool pending() const noexcept { return pending_.load(std::memory_order_acquire) != nullptr; }

  // Audio thread: moves the newest published value into the empty `out`; false (and `out`
  // untouched) when none waits. Wait-free.
  bool take(Held& out) noexcept {
    assert(!out.node_ && "take into an empty held value");
    if (!pending()) return false;
    Node* n = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (!n) return false;
    out.node_ = n;
    return true;
  }

  // Audio thread: parks `held` (left empty) for the main side to free. Lock-free: it only
  // retries when the main side empties the list at the same moment.
  void retire(Held& held) noexcept {
    Node* n = std::exchange(held.node_, nullptr);
    if (!n) return;
    retired_count_.fetch_add(1, std::memory_order_relaxed);
    n->next = retired_.load(std::memory_order_relaxed);
    while (!retired_.compare_exchange_weak(n->next, n, std::memory_order_release, std::memory_order_relaxed)) {
    }
  }

 private:
  std::atomic<Node*> pending_{nullptr};
  std::atomic<Node*> retired_{nullptr};
  std::atomic<size_t> retired_count_{0};
  mutable std::mutex publish_;
  std::weak_ptr<T> latest_;
};

}  // namespace dsp::common
