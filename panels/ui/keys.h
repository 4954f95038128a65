#pragma once
// Key presses as panels read them: a named key pressed this frame, taken by its first reader so
// that nothing drawn later in the same frame acts on the same press.
namespace ui {

// Whether the named key (a Dear ImGui `ImGuiKey_` value) went down this frame with no modifier
// held and no earlier reader took it; answering true takes the press. Needs a current ImGui
// context.
bool take_key(int named);

}  // namespace ui
