#pragma once
// The painter over a Dear ImGui draw list. Colours are converted from premultiplied to ImGui's
// straight alpha here, at the one boundary.
#include <memory>
#include <string>

#include "panels/ui/painter.h"

struct ImDrawList;

namespace ui {

class FontSet;

class DrawListPainter final : public Painter {
 public:
  // `fonts` may be null: text is then drawn with the draw list's current font.
  DrawListPainter(ImDrawList& list, const FontSet* fonts) : list_(&list), fonts_(fonts) {}

  void line(Vec2 a, Vec2 b, Color color, float width) override;
  void polyline(std::span<const Vec2> points, bool closed, Color color, float width) override;
  void polylines(std::span<const Vec2> points, std::span<const uint32_t> ends, Color color, float width) override;
  void circle_filled(Vec2 centre, float radius, Color color) override;
  void circle(Vec2 centre, float radius, Color color, float width) override;
  void rect_filled(Rect rect, float rounding, Color color) override;
  void rect(Rect rect, float rounding, Color color, float width) override;
  void triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) override;
  void text(Vec2 pos, Family family, float size, Color color, std::string_view text) override;
  void image(const Texture& texture, Rect rect, Rect uv, Color tint, float angle) override;
  void text_styled(Vec2 pos, const TextStyle& style, Color color, std::string_view text) override;
  void mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) override;
  void strip(std::span<const Vec2> a, std::span<const Vec2> b, Color ca, Color cb) override;
  // Keeps the vertices and indices the shapes wrote while they lay in one command at one vertex
  // offset, and adds them again where the whole run fits below the 16-bit index limit (where the
  // shapes would also not have started a new vertex offset); elsewhere the shapes are painted.
  using Painter::keep;
  void keep(KeptShapes& kept, std::span<const uint64_t> key, void (*draw)(Painter&, const void*),
            const void* ctx) override;
  const FontSet* fonts() const override { return fonts_; }
  void push_clip(Rect rect) override;
  void pop_clip() override;
  std::optional<Rect> clip() const override;
  // A window of that name in the tooltip layer over the whole view, taking no input, begun and
  // ended at once: its draw list is painted with the frame. Without a current window (a draw
  // list of its own, as the mesh cache uses) this painter itself.
  Painter& top_layer(std::string_view name) override;

 private:
  ImDrawList* list_;
  const FontSet* fonts_;
  std::unique_ptr<DrawListPainter> top_;  // the last top layer asked for
  std::string top_name_;
};

}  // namespace ui
