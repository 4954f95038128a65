#pragma once
// The painter every panel and widget draws with. Two implementations: DrawListPainter, which adds
// the shapes to a Dear ImGui draw list, and Recorder, which keeps them as plain records so that a
// test can check exactly what a widget painted.
//
// Coordinates are points (y down); colours premultiplied (see color.h). Strokes are centred on
// their path unless a call says otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "panels/ui/color.h"
#include "panels/ui/geom.h"

namespace ui {

struct Texture;

// The theme's two text families: the proportional "ui" family and the monospace "num" family.
enum class Family : uint8_t { Ui = 0, Num = 1 };

class FontSet;

// How a run of text is set: family, size in points, weight (400 regular; the "ui" family also
// has 510 and 600), extra letter spacing in points between characters, and a face added at run
// time under a family name (FontSet::add_family) that replaces `family` once the fonts define it.
struct TextStyle {
  Family family = Family::Ui;
  float size = 13.0f;
  int weight = 400;
  float spacing = 0.0f;
  std::string_view face = {};
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A vertex of a mesh with its own colour; colours are interpolated across each triangle.
struct MeshVertex {
  Vec2 pos;
  Color color;
};

// The geometry a painter made for a run of shapes, kept so that a later frame whose shapes come
// from the same inputs adds it again as it was instead of making it anew. `key` names those
// inputs (the caller's: every value the shapes depend on, or versions of them); the rest is the
// painter's own record, with what it depends on besides the key (a draw list's flags and atlas).
struct KeptShapes {
  std::vector<uint64_t> key;
  std::vector<uint64_t> context;
  std::vector<std::byte> vertices, indices;  // in the painter's form, indices from the first vertex
  bool valid = false;
};

class Painter {
 public:
  virtual ~Painter() = default;

  // A straight segment from a to b.
  virtual void line(Vec2 a, Vec2 b, Color color, float width) = 0;
  // A polyline through `points`; `closed` joins the last point back to the first.
  virtual void polyline(std::span<const Vec2> points, bool closed, Color color, float width) = 0;
  // Open polylines in one colour and width through consecutive runs of `points`: run r ends
  // before ends[r] and starts where run r - 1 ended (ascending, within points.size()). Each run
  // is painted as `polyline` paints it; the default hands them to it one by one.
  virtual void polylines(std::span<const Vec2> points, std::span<const uint32_t> ends, Color color, float width) {
    uint32_t from = 0;
    for (const uint32_t end : ends) {
      polyline(points.subspan(from, end - from), false, color, width);
      from = end;
    }
  }
  virtual void circle_filled(Vec2 centre, float radius, Color color) = 0;
  // A circle outline centred on the circle of `radius`.
  virtual void circle(Vec2 centre, float radius, Color color, float width) = 0;
  virtual void rect_filled(Rect rect, float rounding, Color color) = 0;
  // A rectangle outline drawn inside the rectangle's edge.
  virtual void rect(Rect rect, float rounding, Color color, float width) = 0;
  virtual void triangle_filled(Vec2 a, Vec2 b, Vec2 c, Color color) = 0;
  // Text with its top-left corner at `pos`, in one of the two families at `size` points.
  virtual void text(Vec2 pos, Family family, float size, Color color, std::string_view text) = 0;
  // A picture over `rect` showing the part `uv` of the texture (0..1 across and down), its colours
  // multiplied by `tint` (opaque white leaves them unchanged), turned by `angle` radians about the
  // rectangle's centre (positive turns clockwise on screen).
  virtual void image(const Texture& texture, Rect rect, Rect uv, Color tint, float angle) = 0;
  // One line of text set in `style`, top-left corner at `pos`. The default ignores weight and
  // spacing; both painters honour them.
  virtual void text_styled(Vec2 pos, const TextStyle& style, Color color, std::string_view text) {
    this->text(pos, style.family, style.size, color, text);
  }
  // Triangles, three indices each, with per-vertex colours. The default paints every triangle
  // flat in the colour of its first vertex.
  virtual void mesh(std::span<const MeshVertex> vertices, std::span<const uint32_t> indices) {
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
      triangle_filled(vertices[indices[i]].pos, vertices[indices[i + 1]].pos, vertices[indices[i + 2]].pos,
                      vertices[indices[i]].color);
  }
  // The band between two polylines of equal length (at least 2 points each): for each step i
  // the triangles (a[i], b[i], a[i+1]) and (b[i], b[i+1], a[i+1]), coloured `ca` along `a` and
  // `cb` along `b`. The default hands that mesh to `mesh`.
  virtual void strip(std::span<const Vec2> a, std::span<const Vec2> b, Color ca, Color cb) {
    const size_t n = std::min(a.size(), b.size());
    if (n < 2) return;
    std::vector<MeshVertex> v(2 * n);
    std::vector<uint32_t> idx(6 * (n - 1));
    for (size_t i = 0; i < n; ++i) {
      v[2 * i] = {a[i], ca};
      v[2 * i + 1] = {b[i], cb};
    }
    for (size_t i = 1; i < n; ++i) {
      const uint32_t pt = uint32_t(2 * (i - 1)), pb = pt + 1, t = pt + 2, bt = pt + 3;
      uint32_t* at = &idx[6 * (i - 1)];
      at[0] = pt;
      at[1] = pb;
      at[2] = t;
      at[3] = pb;
      at[4] = bt;
      at[5] = t;
    }
    mesh(v, idx);
  }
  // Paints what `draw(painter, ctx)` paints. A painter that keeps geometry adds the geometry kept
  // in `kept` where it was made under the same `key` and context, the same bytes the shapes would
  // give, and otherwise paints them and keeps what they made; the default paints them every time.
  // The shapes must depend on nothing but the key and add no clip.
  virtual void keep(KeptShapes& kept, std::span<const uint64_t> key, void (*draw)(Painter&, const void*),
                    const void* ctx) {
    (void)kept;
    (void)key;
    draw(*this, ctx);
  }
  // The same with a callable.
  template <class F>
  void keep(KeptShapes& kept, std::span<const uint64_t> key, const F& draw) {
    keep(kept, key, [](Painter& p, const void* f) { (*static_cast<const F*>(f))(p); }, &draw);
  }
  // The fonts text is measured with, or null (text is then measured with fixed advances).
  virtual const FontSet* fonts() const { return nullptr; }
  // Clip rectangles nest: each push intersects with the one around it.
  virtual void push_clip(Rect rect) = 0;
  virtual void pop_clip() = 0;
  // The clip rectangle in force; none when the painter clips nothing.
  virtual std::optional<Rect> clip() const { return std::nullopt; }
  // The painter of the frame's topmost (tooltip) layer called `name`, for what must lie over
  // every window of the frame (the overlay of a drag), clipped to the frame's whole view. A
  // painter without layers answers itself, so the shapes then come last in its own order.
  virtual Painter& top_layer(std::string_view name) {
    (void)name;
    return *this;
  }
};

}  // namespace ui
