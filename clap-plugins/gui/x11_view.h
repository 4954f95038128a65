#pragma once
// The editor's window on Linux: an X11 child window of the host's window with a GLX OpenGL 3.3
// core context, drawn by Dear ImGui's OpenGL 3 renderer. It reads the X connection when the host
// reports its file descriptor readable and at every tick, turns the events into the editor's
// input (pointer, buttons, wheel, keys, text, file drops through XDND), shows the cursor the
// panel asked for, and renders the editor's frame.
#include <cstdint>
#include <memory>
#include <string>

#include "clap-plugins/gui/editor.h"

namespace gui::editor {

class X11View {
 public:
  // Opens a connection, makes the child window and its context; none with the reason.
  static std::unique_ptr<X11View> attach(unsigned long parent, Editor& editor, std::string& error);
  ~X11View();
  X11View(const X11View&) = delete;
  X11View& operator=(const X11View&) = delete;

  int fd() const;
  // Reads every queued X event.
  void read_events();
  // One editor frame at monotonic time `now`, rendered and presented.
  void tick(double now);
  // Takes the editor's size (next frame).
  void resize();
  unsigned long window() const;

 private:
  X11View() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gui::editor
