#pragma once
// The frame of a dynamics-style effect panel: the graph area above a knob strip, the line under
// a panel's head, a plain panel title and the round handle of a draggable point.
#include <string_view>

#include "panels/ui/painter.h"

namespace fx::dynamics {

struct FrameLayout {
  ui::Rect graph;       // the area above the strip
  ui::Rect strip;       // the knob strip at the bottom
  float knob = 30.0f;   // knob size: 44 on wide panels
  float pitch = 64.0f;  // row pitch of the strip: knob + 34, + 7 with more than one row
  bool wide = false;    // the panel is at least 780 points wide
};

// Lays out the panel for `rows` knob rows and paints the strip's card (#202327, radius 4, outlined
// inside in #0A0B0C).
FrameLayout frame(ui::Painter& p, ui::Rect r, int rows);
// A line under the 20-point head of `r`; answers what is below it.
ui::Rect under_title(ui::Painter& p, ui::Rect r);
// The caps title of a panel without tags, in #6E757F.
void title(ui::Painter& p, ui::Rect r, std::string_view text);
// A dark disc with a 2-point ring in `color` (radius 5), white and radius 6 while active.
void handle_dot(ui::Painter& p, ui::Color color, bool active, float x, float y);

}  // namespace fx::dynamics
