#pragma once
// Points and rectangles of the panels: 32-bit floats in points, y growing downward.
#include <cmath>

namespace ui {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

// An axis-aligned rectangle from its top-left corner `min` to its bottom-right corner `max`.
struct Rect {
  Vec2 min;
  Vec2 max;

  static Rect from_size(Vec2 origin, Vec2 size) { return {origin, origin + size}; }
  static Rect centred(Vec2 centre, float side) {
    return {{centre.x - side / 2, centre.y - side / 2}, {centre.x + side / 2, centre.y + side / 2}};
  }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  // The rectangle moved in by `by` on every side.
  Rect inset(float by) const { return {{min.x + by, min.y + by}, {max.x - by, max.y - by}}; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  bool finite() const {
    return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y);
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace ui
