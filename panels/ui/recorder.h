#pragma once
// A painter that records every call as a plain shape record, for tests of what a widget paints.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/ui/painter.h"

namespace ui {

struct Shape {
  enum class Kind : uint8_t { Line, Polyline, CircleFilled, Circle, RectFilled, Rect, TriangleFilled, Text, Mesh, Image };
  Kind kind = Kind::Line;
  std::vector<Vec2> points;  // line: 2; polyline: all; circles: the centre; rects: min, max; triangle: 3; text: pos
  bool closed = false;
  float radius = 0.0f;    // circles: radius; rects: rounding
  float width = 0.0f;     // strokes
  Color color;
  Family family = Family::Ui;
  float size = 0.0f;      // text size
  std::string text;       // text; images: the texture's name
  Rect uv;                // images: the part of the texture shown
  float angle = 0.0f;     // images: the turn about the rectangle's centre
  int weight = 400;       // text weight
  float spacing = 0.0f;   // text letter spacing
  std::string face;       // text: the run-time face asked for, if any
  std::vector<Color> colors;       // mesh: one per point
  std::vector<uint32_t> indices;   // mesh: three per triangle
  std::optional<Rect> clip;  // the clip rectangle in force, when one was pushed
};

class Recorder final : public Painter {
 public:
  // `fonts` (may be null) is what text is measured with while recording.
  explicit Recorder(const FontSet* fonts = nullptr) : fonts_(fonts) {}

  void line(Vec2 a, Vec2 b, Color color, float width) override;
  void polyline(std::span<const Vec2> points, bool closed, Color color, float width) override;
  void circle_filled(Vec2 centre, float radius, Color color) override;
  void circle(Vec2 centre, float radius, Color color, float width) override;
  void rect_filled(Rect rect, float rounding, Color color) override;
  void rect(Rect rect, float rounding, Color color, float width) override;
  void triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) override;
  void text(Vec2 pos, Family family, float size, Color color, std::string_view text) override;
  void image(const Texture& texture, Rect rect, Rect uv, Color tint, float angle) override;
  void text_styled(Vec2 pos, const TextStyle& style, Color color, std::string_view text) override;
  void mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) override;
  const FontSet* fonts() const override { return fonts_; }
  void push_clip(Rect rect) override;
  void pop_clip() override;
  std::optional<Rect> clip() const override {
    if (clips_.empty()) return std::nullopt;
    return clips_.back();
  }
  // A recorder of its own per layer name, kept until `clear`.
  Painter& top_layer(std::string_view name) override;

  const std::vector<Shape>& shapes() const { return shapes_; }
  // What was painted on the top layer called `name` (empty when nothing was).
  const std::vector<Shape>& layer(std::string_view name) const;
  void clear() {
    shapes_.clear();
    for (auto& [name, rec] : layers_) rec->clear();
  }
  // Hands the recorded shapes over, leaving the recorder empty.
  std::vector<Shape> take() { return std::move(shapes_); }

 private:
  Shape& add(Shape::Kind kind, Color color);
  const FontSet* fonts_ = nullptr;
  std::vector<Shape> shapes_;
  std::vector<Rect> clips_;
  std::map<std::string, std::unique_ptr<Recorder>, std::less<>> layers_;
};

// Paints recorded shapes again, in order, through another painter: lines, circles, rectangles,
// triangles and meshes, each under no clip of its own. Text and pictures need the fonts and
// textures they were recorded with and are left out, as is a mesh whose indices pass its points.
void replay(Painter& p, std::span<const Shape> shapes);

}  // namespace ui
