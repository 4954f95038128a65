#pragma once
// Keys a panel takes from a frame before a text field sees them: a list that steers its rows
// with the arrow and page keys while the search field above it keeps the keyboard. A key counts
// when it went down this frame (or repeats while held) with no modifier held. While the taker
// lives, the taken presses are hidden from every widget drawn after it; its end gives them back
// to the toolkit's key timing, so a key still held goes on repeating as usual and is never seen
// twice as a fresh press.
#include <array>
#include <cstddef>
#include <initializer_list>

namespace ui {

enum class Key : unsigned char { Up, Down, PageUp, PageDown, Enter, Escape, Count };

class TakenKeys {
 public:
  // Takes the presses of these keys this frame.
  explicit TakenKeys(std::initializer_list<Key> keys);
  ~TakenKeys();
  TakenKeys(const TakenKeys&) = delete;
  TakenKeys& operator=(const TakenKeys&) = delete;

  // Whether the key was pressed (and taken) this frame.
  bool pressed(Key k) const { return taken_[size_t(k)]; }

 private:
  std::array<bool, size_t(Key::Count)> taken_{};
  std::array<float, size_t(Key::Count)> held_{};  // the key's down time, given back at the end
};

}  // namespace ui
