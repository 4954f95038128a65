#pragma once
// The toolkit's smoothed scroll delta: wheel notches become a distance in points that is handed
// out over a few frames instead of in one jump, so lists and views glide. Positive y is a scroll
// up (towards the start), as the wheel reports it. Lists drawn by hand take it through
// `list_scroll`.
#include "panels/ui/geom.h"

namespace ui {

class Ui;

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

struct ListScroll {
  // Leave the wheel to another layer (an open drop-down list) that is over the pointer.
  bool yield_to_layers = false;
};

// Wheel scrolling of a list drawn by hand in `rect`: while the pointer is over the visible part
// (the rectangle within the painter's clip), this frame's smoothed scroll moves `offset` (points,
// kept by the caller) toward the end of the list; on every call the offset is clamped to
// 0 .. max(content height - rectangle height, 0), a NaN offset becoming 0.
void list_scroll(const Ui& ui, Rect rect, float& offset, float content_height, ListScroll how = {});

}  // namespace ui
