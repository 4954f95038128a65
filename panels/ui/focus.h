#pragma once
// Keyboard focus of one frame. Widgets that can take focus join the frame's chain in the order
// they are drawn; Tab (Shift+Tab) moves the focus to the next (previous) member at the end of the
// frame, Space or Return activates the focused one in the next frame, and Escape hides the focus.
// The focus itself is Dear ImGui's navigation id, so a click on another widget moves it there
// (not shown until the next Tab); the chain shows the focus (the toolkit's focus ring) only on the
// widget a Tab moved it to, while it keeps it.
//
// The frame's owner (the editor, a headless rig) keeps a chain, hands it the frame's key presses
// before the widgets are drawn and ends it after them; without a chain nothing takes focus.
#include <vector>

#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace ui {

// Whether a widget joins the frame's keyboard focus chain: a focusable widget reports a click
// when the keyboard activates it while it has focus.
enum class Focus : bool { None, Take };

// The pointer sense of sense.h for a widget that may take keyboard focus.
Response sense(const Ui& ui, Rect rect, Id id, Focus focus);

class FocusChain {
 public:
  // The key presses of the frame (presses only, not held keys): tab is +1 for Tab, -1 for
  // Shift+Tab, 0 for none. Makes this chain the current ImGui context's.
  void begin(int tab, bool activate, bool escape);
  // A focusable widget with this ImGui id was drawn; answers whether the keyboard activated it.
  bool add(unsigned imgui_id);
  // After the widgets: applies Tab or Escape; the current ImGui window takes the focus.
  void end();

  // Whether a widget of the last ended frame holds the keyboard focus.
  bool focused() const { return focused_; }
  // Whether the widget with this ImGui id shows the keyboard focus.
  bool shows(unsigned imgui_id) const;
  // Whether the last ended frame drew anything that can take focus.
  bool any() const { return !ids_.empty(); }

 private:
  std::vector<unsigned> ids_;
  int tab_ = 0;
  unsigned shown_ = 0;    // the widget a Tab focused, while it keeps the focus
  unsigned pressed_ = 0;  // the member the pointer pressed last
  bool activate_ = false, escape_ = false, focused_ = false;
};

// The chain of the current ImGui context, or null when its owner keeps none.
FocusChain* focus_chain();

// Whether the widget with this ImGui id shows keyboard focus (false without a chain).
bool has_keyboard_focus(unsigned imgui_id);

}  // namespace ui
