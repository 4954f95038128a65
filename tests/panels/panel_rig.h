#pragma once
// Scripted headless editor frames for the panel tests: each call is one frame at 60 frames a
// second with the given pointer and buttons; the body draws with the frame's context, or with a
// recording painter over the same memory and input.
#include <functional>
#include <optional>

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
};

}  // namespace testing_host
