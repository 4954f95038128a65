#include "panels/ui/keys.h"

#include <imgui.h>

namespace ui {

bool take_key(int named) {
  ImGuiIO& io = ImGui::GetIO();
  if (named < 0 || named >= ImGuiKey_COUNT) return false;
  const int k = io.KeyMap[named];
  if (k < 0 || k >= IM_ARRAYSIZE(io.KeysDown)) return false;
  if (io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper) return false;
  if (!ImGui::IsKeyPressed(k, false)) return false;
  // A press is a key held for no time yet; a key held for a moment reads as no new press, now
  // and in the frames that follow while it stays down.
  io.KeysDownDuration[k] = 1e-6f;
  return true;
}

}  // namespace ui
