#include "panels/ui/focus.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui {

void FocusChain::begin(int tab, bool activate, bool escape) {
  ids_.clear();
  tab_ = tab;
  activate_ = activate;
  escape_ = escape;
  ImGui::GetIO().UserData = this;
}

bool FocusChain::shows(unsigned imgui_id) const {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  return shown_ != 0 && imgui_id == shown_ && g && g->NavId == shown_;
}

bool FocusChain::add(unsigned imgui_id) {
  ids_.push_back(imgui_id);
  if (ImGui::GetActiveID() == imgui_id) pressed_ = imgui_id;
  return activate_ && shows(imgui_id);
}

void FocusChain::end() {
  ImGuiContext* g = ImGui::GetCurrentContext();
  if (!g) return;
  // Tab goes on from the focused widget: the one shown, or one the pointer pressed last (ImGui
  // focuses what it presses). A navigation id ImGui chose itself when the window took focus is no
  // starting point: the first Tab goes to the first widget.
  const unsigned from = shown_ != 0 && g->NavId == shown_ ? shown_ : pressed_;
  const auto at = from != 0 && g->NavId == from ? std::find(ids_.begin(), ids_.end(), from) : ids_.end();
  const bool member = at != ids_.end();
  if (escape_ && shows(g->NavId)) {
    shown_ = 0;
  } else if (tab_ != 0 && !ids_.empty()) {
    const int n = int(ids_.size());
    const int next = member ? ((int(at - ids_.begin()) + tab_) % n + n) % n : tab_ > 0 ? 0 : n - 1;
    ImGui::SetFocusID(ids_[size_t(next)], ImGui::GetCurrentWindow());
    shown_ = ids_[size_t(next)];
  }
  // A click elsewhere moved the focus, or the focused widget is no longer drawn: nothing shows.
  if (shown_ != 0 && (g->NavId != shown_ || std::find(ids_.begin(), ids_.end(), shown_) == ids_.end())) shown_ = 0;
  focused_ = shown_ != 0;
  tab_ = 0;
  activate_ = escape_ = false;
}

FocusChain* focus_chain() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  return static_cast<FocusChain*>(ImGui::GetIO().UserData);
}

bool has_keyboard_focus(unsigned imgui_id) {
  const FocusChain* chain = focus_chain();
  return chain && chain->shows(imgui_id);
}

}  // namespace ui
