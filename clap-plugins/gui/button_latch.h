#pragma once
// One pointer button as the editor's frames see it. The toolkit reads button states once a frame,
// so a press and its release that both arrive between two frames (a quick tap, or a frame that
// came late) would never be seen down and the click would be lost; likewise a release and the
// next press. The latch queues the changes and gives each frame the next one, so every press and
// every release reaches a frame of its own, in order. A release that follows a move of the held
// pointer in the same gap waits one frame: the toolkit drops a drag's last step when it reads the
// release in the frame that brings the move, so that frame sees the button still held.
#include <array>
#include <cstdint>

namespace gui::editor {

class ButtonLatch {
 public:
  // A press (true) or a release (false) from the window system.
  void set(bool down) {
    if (down == latest()) return;
    if (!down && moved_ && n_ + 2 <= queue_.size()) queue_[n_++] = true;
    if (n_ == queue_.size()) {
      // More changes than frames can show: the last one queued becomes this one's opposite and
      // is dropped, so the queue keeps alternating and ends in the newest state.
      --n_;
      return;
    }
    queue_[n_++] = down;
  }
  // The pointer moved: with the button held, its release waits for a frame that shows the move.
  void moved() {
    if (latest()) moved_ = true;
  }
  // The state the newest event left (a held button).
  bool latest() const { return n_ ? queue_[n_ - 1] : shown_; }
  // The state one frame reads: the oldest change no frame has seen yet, else the state as it is.
  bool take() {
    moved_ = false;
    if (n_) {
      shown_ = queue_[0];
      for (uint8_t i = 1; i < n_; ++i) queue_[i - 1] = queue_[i];
      --n_;
    }
    return shown_;
  }

 private:
  bool shown_ = false;
  bool moved_ = false;  // the held pointer moved since a frame last read the button
  std::array<bool, 4> queue_{};
  uint8_t n_ = 0;
};

}  // namespace gui::editor
