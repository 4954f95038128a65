#pragma once
// The chord panel's per-editor state, owned by the editor while it is open; nothing of it is
// saved with the device. A new state has every option unset, zero levels, offsets and row,
// empty texts and the set browser closed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/lumare/proc/link.h"
#include "panels/lumare/derived.h"
#include "panels/ui/id.h"

namespace lumare {

inline constexpr size_t kSlots = 24;

// A proposed next chord as the panel shows it: its slot (0..23) and the reason text.
struct Next {
  uint8_t slot = 0;
  std::string reason;
  friend bool operator==(const Next&, const Next&) = default;
};

struct LumareUi {
  std::optional<size_t> mood;         // index into the set browser's 12 moods
  std::optional<uint8_t> held;        // the slot held by the pointer on a pad or key
  ui::Id held_by;                     // the widget whose press holds it
  std::optional<uint8_t> last_slot;   // the chord played last
  // The fingerprint and last slot that `next` was made for; unset before the first frame.
  std::optional<std::pair<uint64_t, std::optional<uint8_t>>> suggest_key;
  std::string set_search;             // the set browser's search text
  std::string prog_search;            // the progressions card's search text
  std::vector<Next> next;             // up to 3 suggestions, best first
  Derived derived;
  std::optional<std::string> prog_genre;  // the genre picked in the progressions card
  std::optional<std::string> playing;     // the progression being auditioned
  size_t genre_row = 0;                   // the browser's genre row, 0 is "all"
  std::array<float, kSlots> glow{};       // per slot, 0..1
  float set_scroll = 0, prog_scroll = 0;  // scroll offsets in points
  bool browser_open = false;

  // This frame's activity: the processor's sounding notes, held keys and lit slots (the held
  // slot included), for the views that light keys and pads.
  proc::Activity activity;
  // The current set's index in library::sets() and the fingerprint it was found for.
  std::optional<uint64_t> current_of;
  std::optional<size_t> current;
};

}  // namespace lumare
