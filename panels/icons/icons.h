#pragma once
// The icon set: 56 vector glyphs drawn as strokes (1.5 units wide) on a 20-unit grid, centred in
// the caller's rectangle and scaled by clamp(smaller side / 20, 0.75, 1.5). Panels name icons by
// number; 255 means "no icon" to the callers that take one and draws nothing here.
//
//   0 play          1 stop           2 record         3 plus          4 minus
//   5 close (x in a circle)          6 check          7 chevron left  8 chevron right
//   9 chevron up   10 chevron down  11 folder        12 file         13 save
//  14 trash        15 star          16 star outline  17 heart        18 lock
//  19 link         20 gear          21 info          22 warning      23 refresh
//  24 undo         25 redo          26 copy          27 paste        28 magnifier
//  29 power        30 headphones    31 speaker       32 cross        33 mute
//  34 MIDI         35 knob          36 slider        37 waveform     38 keyboard
//  39 drum         40 dice          41 shuffle       42 loop         43 metronome
//  44 zoom in      45 eye           46 eye off       47 pin          48 download
//  49 upload       50 cloud         51 user          52 menu         53 dots
//  54 grid         55 the Zorvik mark (its vector drawing in its own colours)
#include <cstdint>

#include "panels/ui/painter.h"

namespace icons {

inline constexpr uint8_t kCount = 56;
inline constexpr uint8_t kNone = 255;
inline constexpr uint8_t kMagnifier = 28;
inline constexpr uint8_t kCross = 32;
inline constexpr uint8_t kZorvikMark = 55;

// Draws glyph `icon` centred in `rect` in `color`; numbers from kCount up draw nothing.
void draw(ui::Painter& p, ui::Rect rect, uint8_t icon, ui::Color color);

}  // namespace icons
