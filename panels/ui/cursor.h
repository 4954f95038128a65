#pragma once
// The six pointer shapes panels ask for. A panel sets one during its frame; the view shows the
// last one set. Dear ImGui has no open or grabbing hand, so those two ride on the two diagonal
// resize cursors, which nothing here uses (panels draw no window frames).
#include <cstdint>

namespace ui {

enum class Cursor : uint8_t { Default, PointingHand, OpenHand, Grabbing, ResizeH, ResizeV };

// Needs a current ImGui context.
void set_cursor(Cursor c);
// The cursor the current frame asked for.
Cursor wanted_cursor();

}  // namespace ui
