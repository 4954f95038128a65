#pragma once
// The drawing context of one panel in one frame: the painter, the per-id memory of the editor,
// the frame's input and the enclosing id. A cheap view that panels pass by reference and widgets
// derive child contexts from.
#include <string_view>

#include "panels/ui/geom.h"
#include "panels/ui/id.h"
#include "panels/ui/input.h"
#include "panels/ui/memory.h"
#include "panels/ui/painter.h"
#include "panels/ui/texture.h"

namespace ui {

class FontAdder;

class Ui {
 public:
  Ui(Painter& painter, Memory& memory, const Input& input, bool& repaint, Id id = Id::root())
      : painter_(&painter), memory_(&memory), input_(&input), repaint_(&repaint), id_(id) {}

  Painter& painter() const { return *painter_; }
  Memory& memory() const { return *memory_; }
  const Input& input() const { return *input_; }
  Id id() const { return id_; }
  // The texture maker of this context (the renderer's), or null when pictures cannot be made.
  TextureMaker* textures() const { return textures_; }
  void set_textures(TextureMaker* textures) { textures_ = textures; }
  // Where a panel adds a font family at run time (the toolkit's shared atlas), or null.
  FontAdder* font_adder() const { return font_adder_; }
  void set_font_adder(FontAdder* adder) { font_adder_ = adder; }

  // Where a control reports the rectangle it took this frame under its name (the parameter it is
  // bound to, or its widget id), so that a host can find it by name (kst-host gui --drag NAME,
  // --click-id ID); nothing is reported without a receiver. Child contexts share the receiver.
  using Exposer = void (*)(void* to, std::string_view name, Rect rect);
  void set_exposer(Exposer exposer, void* to) {
    exposer_ = exposer;
    expose_to_ = to;
  }
  void expose(std::string_view name, Rect rect) const {
    if (exposer_) exposer_(expose_to_, name, rect);
  }

  // The id of a widget of this UI: this UI's id combined with the caller's id source.
  template <class... Parts>
  Id make_id(const Parts&... parts) const {
    return id_.with(parts...);
  }
  // The same context under a child id.
  template <class... Parts>
  Ui child(const Parts&... parts) const {
    Ui c = *this;
    c.id_ = id_.with(parts...);
    return c;
  }

  // The same context drawing with another painter (a popup window's own draw list).
  Ui with_painter(Painter& painter) const {
    Ui c = *this;
    c.painter_ = &painter;
    return c;
  }

  // Asks for another frame soon (frames run at a steady 60 Hz in the editor, so this only matters
  // to hosts that draw on demand).
  void request_repaint() const { *repaint_ = true; }

 private:
  Painter* painter_;
  Memory* memory_;
  const Input* input_;
  bool* repaint_;
  Id id_;
  TextureMaker* textures_ = nullptr;
  FontAdder* font_adder_ = nullptr;
  Exposer exposer_ = nullptr;
  void* expose_to_ = nullptr;
};

}  // namespace ui
