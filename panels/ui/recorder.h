#pragma once
// A painter that records every call as a plain shape record, for tests of what a widget paints.
#include <optional>
#include <string>
#include <vector>

#include "panels/ui/painter.h"

namespace ui {

struct Shape {
  enum class Kind : uint8_t { Line, Polyline, CircleFilled, Circle, RectFilled, Rect, TriangleFilled, Text };
  Kind kind = Kind::Line;
  std::vector<Vec2> points;  // line: 2; polyline: all; circles: the centre; rects: min, max; triangle: 3; text: pos
  bool closed = false;
  float radius = 0.0f;    // circles: radius; rects: rounding
  float width = 0.0f;     // strokes
  Color color;
  Family family = Family::Ui;
  float size = 0.0f;      // text size
  std::string text;
  std::optional<Rect> clip;  // the clip rectangle in force, when one was pushed
};

class Recorder final : public Painter {
 public:
  void line(Vec2 a, Vec2 b, Color color, float width) override;
  void polyline(std::span<const Vec2> points, bool closed, Color color, float width) override;
  void circle_filled(Vec2 centre, float radius, Color color) override;
  void circle(Vec2 centre, float radius, Color color, float width) override;
  void rect_filled(Rect rect, float rounding, Color color) override;
  void rect(Rect rect, float rounding, Color color, float width) override;
  void triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) override;
  void text(Vec2 pos, Family family, float size, Color color, std::string_view text) override;
  void push_clip(Rect rect) override;
  void pop_clip() override;

  const std::vector<Shape>& shapes() const { return shapes_; }
  void clear() { shapes_.clear(); }

 private:
  Shape& add(Shape::Kind kind, Color color);
  std::vector<Shape> shapes_;
  std::vector<Rect> clips_;
};

}  // namespace ui
