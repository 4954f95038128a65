#pragma once
// The one rotary knob of the whole system. It only paints: no widget id, no input, no text.
#include "panels/ui/color.h"
#include "panels/ui/painter.h"

namespace kit {

// Paints a knob centred on (cx, cy) in a square of side `size`: the track, the value arc from
// position `origin` to position `u` (or a tick at the origin when they meet), the body and the
// pointer at `u`. Positions run 0..1 over a 270° clockwise sweep from the lower left. `active`
// (hovered or dragged) lightens the arc, the body, the cap and the pointer.
void knob_draw(ui::Painter& p, ui::Color accent, bool active, float cx, float cy, float size, float u, float origin);

// The angle of position u on screen (y down): 3π/4 + u × 3π/2.
float knob_angle(float u);

}  // namespace kit
