#pragma once
// The chord panel's playing views apart from drawing: note names, which slot a trigger note or
// a pad-map cell plays, and where the chord pads go.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "panels/ui/geom.h"

namespace lumare {

// "C4" for 60, "C-1" for 0: the pitch class name and note / 12 - 1.
std::string note_name(int note);
// The slot a trigger note plays in the keyboard layout from `base_note` (none outside the two
// octaves): white keys main then rich, black keys colour then rich colour.
std::optional<uint8_t> key_slot(int note, int base_note);
inline bool is_black(int note) {
  const int pc = ((note % 12) + 12) % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
// The slot the pad-map cell i (note 36 + i) shows: main 1-7, colour 1-5, rich 1-4.
uint8_t map_cell_slot(int i);

// The chord pads: slots 0..6 then 14..18, in one row from W = 900, else in two.
inline constexpr std::array<uint8_t, 12> kPadSlots = {0, 1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18};
struct PadPlaces {
  std::array<ui::Rect, 12> pads{};
  std::optional<float> divider;  // x of the line before the colour pads (wide, not compact)
};
PadPlaces pad_places(ui::Rect r, bool compact);

}  // namespace lumare
