#pragma once
// The painter every panel and widget draws with. Two implementations: DrawListPainter, which adds
// the shapes to a Dear ImGui draw list, and Recorder, which keeps them as plain records so that a
// test can check exactly what a widget painted.
//
// Coordinates are points (y down); colours premultiplied (see color.h). Strokes are centred on
// their path unless a call says otherwise.
#include <span>
#include <string_view>

#include "panels/ui/color.h"
#include "panels/ui/geom.h"

namespace ui {

// The theme's two text families: the proportional "ui" family and the monospace "num" family.
enum class Family : uint8_t { Ui = 0, Num = 1 };

class Painter {
 public:
  virtual ~Painter() = default;

  // A straight segment from a to b.
  virtual void line(Vec2 a, Vec2 b, Color color, float width) = 0;
  // A polyline through `points`; `closed` joins the last point back to the first.
  virtual void polyline(std::span<const Vec2> points, bool closed, Color color, float width) = 0;
  virtual void circle_filled(Vec2 centre, float radius, Color color) = 0;
  // A circle outline centred on the circle of `radius`.
  virtual void circle(Vec2 centre, float radius, Color color, float width) = 0;
  virtual void rect_filled(Rect rect, float rounding, Color color) = 0;
  // A rectangle outline drawn inside the rectangle's edge.
  virtual void rect(Rect rect, float rounding, Color color, float width) = 0;
  virtual void triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) = 0;
  // Text with its top-left corner at `pos`, in one of the two families at `size` points.
  virtual void text(Vec2 pos, Family family, float size, Color color, std::string_view text) = 0;
  // Clip rectangles nest: each push intersects with the one around it.
  virtual void push_clip(Rect rect) = 0;
  virtual void pop_clip() = 0;
};

}  // namespace ui
