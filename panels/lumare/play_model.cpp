/*
 * Computes the note, slot and rectangle mappings that the playing views draw from. The functions
 * keep no state and depend only on their arguments. Slots run main 0 to 6, rich 7 to 13, colour 14
 * to 18, then rich colour from 19, and key_slot and map_cell_slot must agree on that order.
 */
#include "panels/lumare/play_model.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace lumare {

std::string note_name(int note) {
  static constexpr std::array<std::string_view, 12> kNames = {"C", "C#", "D", "Eb", "E", "F",
                                                              "F#", "G", "Ab", "A", "Bb", "B"};
  // The second modulo keeps negative notes in 0 to 11: -1 gives 11, hence B-2.
  const int pc = ((note % 12) + 12) % 12;
  const int octave = (note - pc) / 12 - 1;
  return fmt::format("{}{}", kNames[size_t(pc)], octave);
}

std::optional<uint8_t> key_slot(int note, int base_note) {
  const int d = note - base_note;
  if (d < 0 || d > 23) return std::nullopt;
  // Both tables are indexed by distance from base_note, so they describe a keyboard starting on a
  // C. With base 48, note 63 is 15 up: s = 3, high, slot 19 + 1 = 20.
  static constexpr int kWhite[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
  static constexpr int kBlack[12] = {-1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1};
  const int s = d % 12;
  const bool high = d >= 12;
  if (kWhite[s] >= 0) return uint8_t((high ? 7 : 0) + kWhite[s]);
  return uint8_t((high ? 19 : 14) + kBlack[s]);
}

uint8_t map_cell_slot(int i) {
  if (i < 7) return uint8_t(i);
  // Cell 8 shows slot 15, and cell 12 below shows slot 7.
  if (i < 12) return uint8_t(i + 7);
  return uint8_t(i - 5);
}

PadPlaces pad_places(ui::Rect r, bool compact) {
  PadPlaces out;
  const float W = r.width(), H = r.height(), x = r.min.x, y = r.min.y;
  if (W >= 900) {
    // Seven pads of 1.25u and five of u make 13.75u; 64 is eleven gaps of 5 plus the extra 9.
    const float u = (W - 64) / 13.75f;
    float px = x;
    for (size_t i = 0; i < 12; ++i) {
      if (i == 7) px += 9;
      const float w = i < 7 ? 1.25f * u : u;
      out.pads[i] = {{px, y}, {px + w, y + H}};
      px += w + 5;
    }
    // Halfway between the main pads' end at +30 and the colour pads' start at +44.
    if (!compact) out.divider = x + 7 * (1.25f * u) + 37;
    return out;
  }
  const float h = (H - 5) / 2;
  const float mw = (W - 30) / 7, cw = (W - 20) / 5;
  for (size_t i = 0; i < 7; ++i) out.pads[i] = {{x + float(i) * (mw + 5), y}, {x + float(i) * (mw + 5) + mw, y + h}};
  for (size_t i = 0; i < 5; ++i)
    out.pads[7 + i] = {{x + float(i) * (cw + 5), y + h + 5}, {x + float(i) * (cw + 5) + cw, y + H}};
  return out;
}

}  // namespace lumare
