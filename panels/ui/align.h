#pragma once
// Two-axis alignment of a block at an anchor point: horizontally then vertically, each start,
// centre or end. Anchoring a block of size (w, h) at (x, y) puts its corner at x, x − w/2 or x − w
// and y, y − h/2 or y − h.
#include <cstdint>

#include "panels/ui/geom.h"

namespace ui {

enum class Align : uint8_t { Start, Center, End };

struct Anchor {
  Align h = Align::Start;
  Align v = Align::Start;

  static constexpr Anchor left_top() { return {Align::Start, Align::Start}; }
  static constexpr Anchor left_center() { return {Align::Start, Align::Center}; }
  static constexpr Anchor center() { return {Align::Center, Align::Center}; }
  static constexpr Anchor right_center() { return {Align::End, Align::Center}; }
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// The rectangle of a block of `size` anchored at `pos`.
inline Rect anchor_rect(Anchor a, Vec2 pos, Vec2 size) {
  auto off = [](Align al, float s) { return al == Align::Start ? 0.0f : al == Align::Center ? s / 2 : s; };
  Vec2 min{pos.x - off(a.h, size.x), pos.y - off(a.v, size.y)};
  return {min, min + size};
}

}  // namespace ui
