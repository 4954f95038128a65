#pragma once
// The toolkit's smoothed scroll delta: wheel notches become a distance in points that is handed
// out over a few frames instead of in one jump, so lists and views glide. Positive y is a scroll
// up (towards the start), as the wheel reports it.
#include "panels/ui/geom.h"

namespace ui {

class ScrollSmoother {
 public:
  static constexpr float kPointsPerNotch = 50.0f;

  // One frame: adds the frame's wheel notches and answers the share of the pending distance that
  // this frame of length dt (seconds) hands out.
  Vec2 step(Vec2 notches, double dt);
  // The distance not yet handed out.
  Vec2 pending() const { return pending_; }

 private:
  Vec2 pending_;
};

}  // namespace ui
