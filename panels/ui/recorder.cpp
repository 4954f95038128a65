/*
 * Each paint call becomes one Shape appended in call order and stamped with the clip rectangle in
 * force, and `replay` turns such records back into paint calls on another painter. `polylines`,
 * `strip` and `keep` are not overridden, so the base class breaks them down: one Polyline record
 * per run, one Mesh record per strip. The clip stack holds rectangles already intersected with
 * those below, so its top is the only one a record needs. Named layers are separate recorders, and
 * their shapes do not appear in this one's list.
 */
#include "panels/ui/recorder.h"

#include <algorithm>

#include "panels/ui/texture.h"

namespace ui {

// The reference points into `shapes_` and the next `add` may move the elements, so a caller fills
// its record before adding another. Fields it leaves alone keep their defaults.
Shape& Recorder::add(Shape::Kind kind, Color color) {
  Shape& s = shapes_.emplace_back();
  s.kind = kind;
  s.color = color;
  if (!clips_.empty()) s.clip = clips_.back();
  return s;
}

void Recorder::line(Vec2 a, Vec2 b, Color color, float width) {
  Shape& s = add(Shape::Kind::Line, color);
  s.points = {a, b};
  s.width = width;
}

void Recorder::polyline(std::span<const Vec2> points, bool closed, Color color, float width) {
  Shape& s = add(Shape::Kind::Polyline, color);
  s.points.assign(points.begin(), points.end());
  s.closed = closed;
  s.width = width;
}

void Recorder::circle_filled(Vec2 centre, float radius, Color color) {
  Shape& s = add(Shape::Kind::CircleFilled, color);
  s.points = {centre};
  s.radius = radius;
}

void Recorder::circle(Vec2 centre, float radius, Color color, float width) {
  Shape& s = add(Shape::Kind::Circle, color);
  s.points = {centre};
  s.radius = radius;
  s.width = width;
}

void Recorder::rect_filled(Rect rect, float rounding, Color color) {
  Shape& s = add(Shape::Kind::RectFilled, color);
  s.points = {rect.min, rect.max};
  s.radius = rounding;
}

void Recorder::rect(Rect rect, float rounding, Color color, float width) {
  Shape& s = add(Shape::Kind::Rect, color);
  s.points = {rect.min, rect.max};
  s.radius = rounding;
  s.width = width;
}

void Recorder::triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) {
  Shape& s = add(Shape::Kind::TriangleFilled, color);
  s.points = {a, b, c};
}

void Recorder::text(Vec2 pos, Family family, float size, Color color, std::string_view text) {
  Shape& s = add(Shape::Kind::Text, color);
  s.points = {pos};
  s.family = family;
  s.size = size;
  s.text = std::string(text);
}

void Recorder::image(const Texture& texture, Rect rect, Rect uv, Color tint, float angle) {
  Shape& s = add(Shape::Kind::Image, tint);
  s.points = {rect.min, rect.max};
  s.text = texture.name;
  s.uv = uv;
  s.angle = angle;
}

void Recorder::text_styled(Vec2 pos, const TextStyle& style, Color color, std::string_view text) {
  Shape& s = add(Shape::Kind::Text, color);
  s.points = {pos};
  s.family = style.family;
  s.size = style.size;
  s.weight = style.weight;
  s.spacing = style.spacing;
  // The style only views the face name, so the record takes its own copy to outlive the caller's
  // string.
  s.face = std::string(style.face);
  s.text = std::string(text);
}

void Recorder::mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) {
  // The shape's own colour stays at its default, as the colours go per vertex into `colors`.
  // Indices are stored unchecked; `replay` tests them.
  Shape& s = add(Shape::Kind::Mesh, Color{});
  for (const MeshVertex& v : vertices) {
    s.points.push_back(v.pos);
    s.colors.push_back(v.color);
  }
  s.indices.assign(indices.begin(), indices.end());
}

void Recorder::push_clip(Rect rect) {
  if (!clips_.empty()) {
    const Rect& o = clips_.back();
    // Pushing (50,50)-(150,150) inside (0,0)-(100,100) stores (50,50)-(100,100). Rectangles that
    // do not overlap give a min beyond the max, which is stored as it is.
    rect = {{std::max(rect.min.x, o.min.x), std::max(rect.min.y, o.min.y)},
            {std::min(rect.max.x, o.max.x), std::min(rect.max.y, o.max.y)}};
  }
  clips_.push_back(rect);
}

void Recorder::pop_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

Painter& Recorder::top_layer(std::string_view name) {
  auto it = layers_.find(name);
  // A new layer shares the fonts but starts with an empty clip stack, so clips pushed here do not
  // reach it. The map owns it by pointer, so the returned reference stays good as more layers are
  // added.
  if (it == layers_.end()) it = layers_.emplace(std::string(name), std::make_unique<Recorder>(fonts_)).first;
  return *it->second;
}

const std::vector<Shape>& Recorder::layer(std::string_view name) const {
  // Gives an unknown name something to refer to without creating the layer.
  static const std::vector<Shape> none;
  auto it = layers_.find(name);
  return it == layers_.end() ? none : it->second->shapes();
}

void replay(Painter& p, std::span<const Shape> shapes) {
  using K = Shape::Kind;
  std::vector<MeshVertex> scratch;
  for (const Shape& s : shapes) {
    const auto& pt = s.points;
    switch (s.kind) {
      case K::Line:
        if (pt.size() >= 2) p.line(pt[0], pt[1], s.color, s.width);
        break;
      case K::Polyline:
        p.polyline(pt, s.closed, s.color, s.width);
        break;
      case K::CircleFilled:
        if (!pt.empty()) p.circle_filled(pt[0], s.radius, s.color);
        break;
      case K::Circle:
        if (!pt.empty()) p.circle(pt[0], s.radius, s.color, s.width);
        break;
      case K::RectFilled:
        if (pt.size() >= 2) p.rect_filled({pt[0], pt[1]}, s.radius, s.color);
        break;
      case K::Rect:
        if (pt.size() >= 2) p.rect({pt[0], pt[1]}, s.radius, s.color, s.width);
        break;
      case K::TriangleFilled:
        if (pt.size() >= 3) p.triangle_filled(pt[0], pt[1], pt[2], s.color);
        break;
      case K::Mesh: {
        scratch.resize(pt.size());
        for (size_t i = 0; i < pt.size(); ++i) scratch[i] = {pt[i], i < s.colors.size() ? s.colors[i] : s.color};
        // One index out of range drops the whole mesh, since the base `mesh` looks vertices up
        // without a check.
        if (std::all_of(s.indices.begin(), s.indices.end(), [&](uint32_t i) { return i < pt.size(); }))
          p.mesh(scratch, s.indices);
        break;
      }
      case K::Text:
      case K::Image:
        break;
    }
  }
}

}  // namespace ui
