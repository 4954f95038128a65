#pragma once
// The input state a frame is drawn with, as the widgets read it.
#include <optional>

#include "panels/ui/geom.h"

namespace ui {

struct Input {
  double time = 0.0;                  // input time in seconds
  std::optional<Vec2> pointer;        // missing while the pointer is outside the window
  std::optional<Vec2> press_origin;   // where the primary button went down, while it is held
                                      // and in the frame of its release
  bool primary_down = false;
  bool secondary_down = false;
  bool released = false;              // a pointer button went up this frame
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  Vec2 wheel;                         // scroll this frame, in notches
  Vec2 smooth_scroll;                 // the toolkit's smoothed scroll delta this frame, in points
                                      // (see scroll.h); positive y scrolls up
  bool hovering_files = false;        // files are being dragged over the view
};

}  // namespace ui
