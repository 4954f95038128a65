#pragma once
// Scripted headless editor frames for the panel tests: each call is one frame at 60 frames a
// second with the given pointer and buttons; the body draws with the frame's context, or with a
// recording painter over the same memory and input.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/ui/headless.h"
#include "panels/ui/recorder.h"

namespace testing_host {

struct Rig {
  ui::Headless h;
  ui::Recorder rec{&h.fonts()};
  ui::TextureMaker* textures = nullptr;
  bool record = false;  // draw into `rec` instead of the frame's draw list

  explicit Rig(ui::Vec2 size = {480, 320}) : h(size) {}

  void frame(std::optional<ui::Vec2> pointer, bool primary, const std::function<void(const ui::Ui&)>& body,
             bool secondary = false, bool shift = false) {
    ui::FrameInput in;
    in.pointer = pointer;
    in.primary = primary;
    in.secondary = secondary;
    in.shift = shift;
    h.set_textures(textures);
    ui::Ui u = h.begin_frame(in);
    if (record) {
      rec.clear();
      bool repaint = false;
      ui::Ui r(rec, h.memory(), u.input(), repaint, u.id());
      r.set_textures(textures);
      body(r);
    } else {
      body(u);
    }
    h.end_frame();
  }

  // The recorded shapes of one kind, in drawing order.
  std::vector<ui::Shape> shapes_of(ui::Shape::Kind k) const {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : rec.shapes())
      if (s.kind == k) out.push_back(s);
    return out;
  }
  // The recorded polylines of one stroke width and colour, in drawing order.
  std::vector<ui::Shape> polylines(float width, ui::Color c) const {
    std::vector<ui::Shape> out;
    for (const ui::Shape& s : rec.shapes())
      if (s.kind == ui::Shape::Kind::Polyline && s.width == width && s.color == c) out.push_back(s);
    return out;
  }
  // Every text drawn, in drawing order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const ui::Shape& s : rec.shapes())
      if (s.kind == ui::Shape::Kind::Text) out.push_back(s.text);
    return out;
  }
  // The recorded text shape that reads exactly `t`, if there is one.
  const ui::Shape* text_shape(std::string_view t) const {
    for (const ui::Shape& s : rec.shapes())
      if (s.kind == ui::Shape::Kind::Text && s.text == t) return &s;
    return nullptr;
  }
  // A vertical drag as a user makes it: hover, press, four moves to `dy`, release, one frame more.
  // `frame` draws one frame with the pointer, the primary button and shift.
  static void drag(ui::Vec2 from, float dy, bool shift,
                   const std::function<void(std::optional<ui::Vec2>, bool, bool)>& frame) {
    frame(from, false, shift);
    frame(from, true, shift);
    for (int i = 1; i <= 4; ++i) frame(ui::Vec2{from.x, from.y + dy * float(i) / 4}, true, shift);
    frame(ui::Vec2{from.x, from.y + dy}, false, shift);
    frame(ui::Vec2{from.x, from.y + dy}, false, shift);
  }
};

// The centre-left of row i of n of the open drop-down list, found from its window; a point off
// every window when no list is open, so that a click there picks nothing.
inline ui::Vec2 popup_row(size_t i, size_t n) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.OpenPopupStack.Size == 0 || !g.OpenPopupStack[0].Window) return {-100, -100};
  ImGuiWindow* w = g.OpenPopupStack[0].Window;
  const float spacing = g.Style.ItemSpacing.y;
  const float pitch = (w->ContentSize.y + spacing) / float(n);
  return ui::Vec2{w->Pos.x + 20, w->Pos.y + w->WindowPadding.y + pitch * float(i) + (pitch - spacing) / 2};
}

}  // namespace testing_host
