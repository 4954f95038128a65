#include "panels/ui/keys.h"

#include <imgui.h>

namespace ui {

namespace {

int imgui_key(Key k) {
  switch (k) {
    case Key::Up: return ImGuiKey_UpArrow;
    case Key::Down: return ImGuiKey_DownArrow;
    case Key::PageUp: return ImGuiKey_PageUp;
    case Key::PageDown: return ImGuiKey_PageDown;
    case Key::Enter: return ImGuiKey_Enter;
    case Key::Escape: return ImGuiKey_Escape;
    case Key::Count: break;
  }
  return -1;
}

// The index of the key in the frame's key arrays, or -1 where the host maps it to none.
int slot(Key k) {
  if (!ImGui::GetCurrentContext()) return -1;
  const int i = ImGui::GetIO().KeyMap[imgui_key(k)];
  return i >= 0 && i < int(IM_ARRAYSIZE(ImGui::GetIO().KeysDown)) ? i : -1;
}

}  // namespace

TakenKeys::TakenKeys(std::initializer_list<Key> keys) {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeyShift || io.KeyAlt || io.KeySuper) return;
  for (Key k : keys) {
    const int i = slot(k);
    if (i < 0 || !ImGui::IsKeyPressed(i, true)) continue;
    taken_[size_t(k)] = true;
    held_[size_t(k)] = io.KeysDownDuration[i];
    // A down time below zero reads as a key not pressed in this frame.
    io.KeysDownDuration[i] = -1.0f;
  }
}

TakenKeys::~TakenKeys() {
  if (!ImGui::GetCurrentContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  for (size_t k = 0; k < taken_.size(); ++k) {
    if (!taken_[k]) continue;
    const int i = slot(Key(k));
    if (i >= 0) io.KeysDownDuration[i] = held_[k];
  }
}

}  // namespace ui
