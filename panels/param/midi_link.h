#pragma once
// The MIDI-learn state of one host parameter as the panel host reports it, and the picks of the
// parameter menu.
#include <cstdint>
#include <optional>
#include <string>

namespace param {

struct MidiLink {
  std::optional<std::string> cc;  // "CC {}" with the lowest bound controller number, or none
  bool learning = false;          // the instance's learn slot holds this parameter
  friend bool operator==(const MidiLink&, const MidiLink&) = default;
};

// The picks of the parameter menu, in menu order.
enum class Pick : uint8_t { Learn = 0, CancelLearn = 1, Forget = 2, Reset = 3 };

}  // namespace param
