#pragma once
// What happened to one widget this frame: the toolkit's interaction result that every control
// reads. Widgets never store where they are; the caller passes the rectangle.
#include "panels/ui/geom.h"
#include "panels/ui/id.h"

namespace ui {

struct Response {
  Id id;
  Rect rect;
  bool hovered = false;
  bool clicked = false;          // primary click released on the widget without a drag
  bool double_clicked = false;   // the second press of a primary double click on the widget (its
                                 // release is a click of its own)
  bool secondary_clicked = false;
  bool held = false;             // the primary button was pressed on the widget and is down
  bool drag_started = false;     // the pointer moved past the drag threshold this frame
  bool dragged = false;          // a drag of this widget is under way (the start frame included)
  bool drag_stopped = false;     // the drag ended this frame
  bool gained_focus = false;
  bool lost_focus = false;
};

}  // namespace ui
