#pragma once
// Meters and boxes of the effect panels: the gain-reduction bar, the bipolar bar, the labelled
// read-out box, the dark display well and its frame, and the note name of a frequency.
#include <string>
#include <string_view>

#include "panels/ui/painter.h"

namespace kitx {

// A bar growing down from the top by reduction / range of the height, ticks every 6 dB (range
// above 18 dB) or 3 dB below the range.
void gr_meter(ui::Painter& p, ui::Rect rect, ui::Color color, float reduction, float range);
// A bar from the centre toward the value (−1 .. 1) in `neg` or `pos`, with a centre line.
void bipolar_meter(ui::Painter& p, ui::Rect rect, ui::Color neg, ui::Color pos, float value);
// A box with a caption at its top left and the value text below it, sized to fit.
void readout(ui::Painter& p, ui::Rect rect, std::string_view label, std::string_view value, ui::Color color);
// The dark background of a display: palette::kBackground, corner radius 4.
void well(ui::Painter& p, ui::Rect rect);
// The frame of a display: a dark line on its edge and a lighter one just outside.
void well_frame(ui::Painter& p, ui::Rect rect);

// "A4", "A4 +20c", "C#3 -7c": the nearest note (clamped to 0 .. 127) and the cents from it;
// empty for frequencies at or below 0.
std::string note_of(double hz);

}  // namespace kitx
