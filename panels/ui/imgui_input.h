#pragma once
// Hands one frame's pointer, buttons, modifiers and wheel to ImGui. The window's input and the
// scripted input of headless frames carry the same fields, so both go through here.
#include <imgui.h>

#include <cfloat>

namespace ui {

template <class In>
inline void feed_pointer(ImGuiIO& io, const In& in) {
  io.MousePos = in.pointer ? ImVec2(in.pointer->x, in.pointer->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = in.primary;
  io.MouseDown[1] = in.secondary;
  io.KeyShift = in.shift;
  io.KeyAlt = in.alt;
  io.KeyCtrl = in.ctrl;
  io.MouseWheel = in.wheel.y;
  io.MouseWheelH = in.wheel.x;
}

}  // namespace ui
