#pragma once
// One pointer button as the editor's frames see it. The toolkit reads button states once a frame,
// so a press and its release that both arrive between two frames (a quick tap, or a frame that
// came late) would never be seen down and the click would be lost; likewise a release and the
// next press. The latch queues the changes and gives each frame the next one, so every press and
// every release reaches a frame of its own, in order.
#include <array>
#include <cstdint>

namespace gui::editor {

class ButtonLatch {
 public:
  // A press (true) or a release (false) from the window system.
  void set(bool down) {
    if (down == latest()) return;
    if (n_ == queue_.size()) {
      // More changes than frames can show: the last one queued becomes this one's opposite and
      // is dropped, so the queue keeps alternating and ends in the newest state.
      --n_;
      return;
    }
    queue_[n_++] = down;
  }
  // The state the newest event left (a held button).
  bool latest() const { return n_ ? queue_[n_ - 1] : shown_; }
  // The state one frame reads: the oldest change no frame has seen yet, else the state as it is.
  bool take() {
    if (n_) {
      shown_ = queue_[0];
      for (uint8_t i = 1; i < n_; ++i) queue_[i - 1] = queue_[i];
      --n_;
    }
    return shown_;
  }

 private:
  bool shown_ = false;
  std::array<bool, 4> queue_{};
  uint8_t n_ = 0;
};

}  // namespace gui::editor
