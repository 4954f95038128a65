/*
 * Draws small single-colour glyphs from strokes and simple fills, chosen by number. draw checks
 * its input, works out one scale and origin for the rectangle and builds a Pen, through which
 * glyph places its shapes; Pen turns 20-unit glyph coordinates into points and passes them to the
 * painter. One number bypasses this path and goes to zorvik_mark::vector, which is given no
 * colour. Nothing is kept between calls.
 */
#include "panels/icons/icons.h"

#include "panels/zorvik_mark/mark.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace icons {

namespace {

constexpr float kPi = 3.14159265358979f;

// Glyph coordinates are 0..20 units on both axes, y down; the pen maps them into the rectangle.
struct Pen {
  ui::Painter& p;
  ui::Vec2 origin;  // where unit (0, 0) lands
  float k;          // points per unit
  ui::Color c;

  // Only positions go through here. Radii and widths are multiplied by k alone, since adding the
  // origin would make them depend on where the icon sits.
  ui::Vec2 at(float x, float y) const { return {origin.x + x * k, origin.y + y * k}; }
  float w() const { return 1.5f * k; }
  void line(float x0, float y0, float x1, float y1) const { p.line(at(x0, y0), at(x1, y1), c, w()); }
  void path(std::initializer_list<ui::Vec2> pts, bool closed = false) const {
    std::vector<ui::Vec2> v;
    v.reserve(pts.size());
    for (auto q : pts) v.push_back(at(q.x, q.y));
    p.polyline(v, closed, c, w());
  }
  void fill(std::initializer_list<ui::Vec2> pts) const {
    // Convex fills as a triangle fan.
    std::vector<ui::Vec2> v;
    for (auto q : pts) v.push_back(at(q.x, q.y));
    // Each triangle shares v[0], so five points give three triangles, and fewer than three points
    // draw nothing. A concave outline would be filled beyond its edges.
    for (size_t i = 1; i + 1 < v.size(); ++i) p.triangle_filled(v[0], v[i], v[i + 1], c);
  }
  void circle(float x, float y, float r) const { p.circle(at(x, y), r * k, c, w()); }
  void dot(float x, float y, float r) const { p.circle_filled(at(x, y), r * k, c); }
  // An arc from angle a0 to a1 (radians, clockwise on screen from +x).
  void arc(float x, float y, float r, float a0, float a1) const {
    // One segment per 15 degrees, at least four: a half circle gets about 12, while a 30-degree
    // arc still gets 4. The sweep's sign is dropped only for this count, so a1 below a0 runs the
    // other way round.
    const int n = std::max(4, int(std::fabs(a1 - a0) / (kPi / 12)));
    std::vector<ui::Vec2> v;
    for (int i = 0; i <= n; ++i) {
      const float a = a0 + (a1 - a0) * float(i) / float(n);
      v.push_back(at(x + r * std::cos(a), y + r * std::sin(a)));
    }
    p.polyline(v, false, c, w());
  }
  void box(float x0, float y0, float x1, float y1, float round = 0) const {
    // Grown by half a stroke on each side, unlike box_filled: at k = 1, corners 4 and 16 become
    // 3.25 and 16.75.
    const float h = w() / 2;
    p.rect({{at(x0, y0).x - h, at(x0, y0).y - h}, {at(x1, y1).x + h, at(x1, y1).y + h}}, round * k, c, w());
  }
  void box_filled(float x0, float y0, float x1, float y1, float round = 0) const {
    p.rect_filled({at(x0, y0), at(x1, y1)}, round * k, c);
  }
};

void star(const Pen& g, bool filled) {
  ui::Vec2 v[10];
  for (int i = 0; i < 10; ++i) {
    const float r = i % 2 ? 3.2f : 7.5f;
    // Ten points 36 degrees apart alternate between radius 7.5 and 3.2, starting straight up at
    // (10, 3.1). The centre sits at 10.6 because the lowest tips reach only about 16.7, which
    // balances the star around the middle.
    const float a = -kPi / 2 + float(i) * kPi / 5;
    v[i] = {10 + r * std::cos(a), 10.6f + r * std::sin(a)};
  }
  if (filled) {
    // The outline is concave, so the fan starts at the centre instead of a corner as in Pen::fill;
    // the modulo joins point 9 back to point 0.
    for (int i = 0; i < 10; ++i) g.p.triangle_filled(g.at(10, 10.6f), g.at(v[i].x, v[i].y), g.at(v[(i + 1) % 10].x, v[(i + 1) % 10].y), g.c);
  } else {
    std::vector<ui::Vec2> pts;
    for (auto q : v) pts.push_back(g.at(q.x, q.y));
    g.p.polyline(pts, true, g.c, g.w());
  }
}

void arrow_round(const Pen& g, bool clockwise) {
  if (clockwise) {
    g.arc(10, 10, 6, -kPi * 0.25f, kPi * 1.25f);
    g.path({{14.2f, 2.5f}, {14.6f, 5.9f}, {11.2f, 6.2f}});
  } else {
    g.arc(10, 10, 6, -kPi * 0.25f - kPi * 0.5f, kPi * 1.25f - kPi * 0.5f);
    g.path({{5.8f, 2.5f}, {5.4f, 5.9f}, {8.8f, 6.2f}});
  }
}

// The number alone selects the drawing. A new icon needs its own case here and a number below
// kCount, because draw turns away the rest; a number without a case draws nothing.
void glyph(const Pen& g, uint8_t icon) {
  switch (icon) {
    case 0: g.fill({{6, 4}, {16, 10}, {6, 16}}); break;
    case 1: g.box_filled(5, 5, 15, 15, 1); break;
    case 2: g.dot(10, 10, 5.5f); break;
    case 3: g.line(10, 4, 10, 16); g.line(4, 10, 16, 10); break;
    case 4: g.line(4, 10, 16, 10); break;
    case 5: g.circle(10, 10, 7); g.line(7.5f, 7.5f, 12.5f, 12.5f); g.line(12.5f, 7.5f, 7.5f, 12.5f); break;
    case 6: g.path({{4, 10.5f}, {8, 14.5f}, {16, 5.5f}}); break;
    case 7: g.path({{12.5f, 4}, {6.5f, 10}, {12.5f, 16}}); break;
    case 8: g.path({{7.5f, 4}, {13.5f, 10}, {7.5f, 16}}); break;
    case 9: g.path({{4, 12.5f}, {10, 6.5f}, {16, 12.5f}}); break;
    case 10: g.path({{4, 7.5f}, {10, 13.5f}, {16, 7.5f}}); break;
    case 11: g.path({{3, 5}, {8, 5}, {10, 7}, {17, 7}, {17, 15}, {3, 15}}, true); break;
    case 12: g.path({{5, 3}, {11.5f, 3}, {15, 6.5f}, {15, 17}, {5, 17}}, true); g.path({{11.5f, 3}, {11.5f, 6.5f}, {15, 6.5f}}); break;
    case 13: g.path({{4, 4}, {14, 4}, {16, 6}, {16, 16}, {4, 16}}, true); g.box(7, 4, 13, 8); g.box(7, 11, 13, 16); break;
    case 14: g.line(4, 6, 16, 6); g.path({{8, 6}, {8, 4}, {12, 4}, {12, 6}}); g.path({{5.5f, 6}, {6.5f, 16}, {13.5f, 16}, {14.5f, 6}}); break;
    case 15: star(g, true); break;
    case 16: star(g, false); break;
    case 17: g.path({{10, 16}, {4, 10}, {3.5f, 7}, {5, 5}, {7.5f, 4.5f}, {10, 7}, {12.5f, 4.5f}, {15, 5}, {16.5f, 7}, {16, 10}}, true); break;
    // From pi to 2 pi is the upper half, as y grows downwards; its ends meet the box top at x =
    // 6.5 and 13.5.
    case 18: g.box(5, 9, 15, 16, 1); g.arc(10, 9, 3.5f, kPi, 2 * kPi); g.line(6.5f, 9, 6.5f, 9); break;
    case 19: g.box(3, 8, 10, 12, 2); g.box(10, 8, 17, 12, 2); g.line(7, 10, 13, 10); break;
    case 20:
      g.circle(10, 10, 2.5f);
      g.circle(10, 10, 5.5f);
      for (int i = 0; i < 8; ++i) {
        const float a = float(i) * kPi / 4;
        g.line(10 + 5.5f * std::cos(a), 10 + 5.5f * std::sin(a), 10 + 7.5f * std::cos(a), 10 + 7.5f * std::sin(a));
      }
      break;
    case 21: g.circle(10, 10, 7); g.line(10, 9, 10, 14); g.dot(10, 6.3f, 1); break;
    case 22: g.path({{10, 3}, {17.5f, 16.5f}, {2.5f, 16.5f}}, true); g.line(10, 8, 10, 12); g.dot(10, 14.3f, 0.9f); break;
    case 23: arrow_round(g, true); break;
    case 24: g.path({{7, 4}, {4, 7}, {7, 10}}); g.path({{4, 7}, {12, 7}}); g.arc(12, 11.5f, 4.5f, -kPi / 2, kPi / 2); g.line(12, 16, 7, 16); break;
    // The angles fall from 1.5 pi to 0.5 pi, so the arc bulges left from (8, 7) to (8, 16),
    // mirroring the one above.
    case 25: g.path({{13, 4}, {16, 7}, {13, 10}}); g.path({{16, 7}, {8, 7}}); g.arc(8, 11.5f, 4.5f, kPi * 1.5f, kPi / 2); g.line(8, 16, 13, 16); break;
    case 26: g.box(7, 7, 16, 16, 1); g.path({{4, 13}, {4, 4}, {13, 4}}); break;
    case 27: g.box(4, 5, 16, 17, 1); g.box(7.5f, 3, 12.5f, 6.5f, 1); break;
    case 28: g.circle(8.5f, 8.5f, 5); g.line(12.2f, 12.2f, 16.5f, 16.5f); break;
    case 29: g.arc(10, 10.5f, 6, -kPi * 0.3f, kPi * 1.3f); g.line(10, 3, 10, 10); break;
    case 30: g.arc(10, 11, 6.5f, kPi, 2 * kPi); g.box(3.5f, 11, 6, 16, 1); g.box(14, 11, 16.5f, 16, 1); break;
    case 31: g.path({{3, 8}, {6, 8}, {10, 4.5f}, {10, 15.5f}, {6, 12}, {3, 12}}, true); g.arc(10, 10, 3.5f, -kPi / 4, kPi / 4); g.arc(10, 10, 6.5f, -kPi / 4, kPi / 4); break;
    case 32: g.line(5, 5, 15, 15); g.line(15, 5, 5, 15); break;
    case 33: g.path({{3, 8}, {6, 8}, {10, 4.5f}, {10, 15.5f}, {6, 12}, {3, 12}}, true); g.line(12.5f, 7.5f, 17, 12.5f); g.line(17, 7.5f, 12.5f, 12.5f); break;
    case 34: g.circle(10, 10, 7); g.dot(6, 10, 1); g.dot(14, 10, 1); g.dot(7.2f, 6.8f, 1); g.dot(12.8f, 6.8f, 1); g.dot(10, 5.5f, 1); g.line(8.5f, 16.5f, 11.5f, 16.5f); break;
    case 35: g.arc(10, 10, 7, kPi * 0.75f, kPi * 2.25f); g.circle(10, 10, 4); g.line(10, 10, 7.5f, 12.5f); break;
    case 36: g.line(10, 3, 10, 17); g.box_filled(6.5f, 9, 13.5f, 12, 1); break;
    case 37: g.path({{2, 10}, {4, 6}, {6, 14}, {8, 4}, {10, 16}, {12, 7}, {14, 13}, {16, 8}, {18, 10}}); break;
    // The filled bars are 2 units wide, end at y = 11 and cover the upper part of the outer two
    // lines; the middle line stays bare.
    case 38: g.box(3, 5, 17, 15, 1); for (float x : {6.5f, 10.0f, 13.5f}) g.line(x, 5, x, 15); for (float x : {6.5f, 13.5f}) g.box_filled(x - 1, 5, x + 1, 11); break;
    case 39: g.arc(10, 8, 6.5f, 0, 2 * kPi); g.path({{3.5f, 8}, {3.5f, 13}}); g.path({{16.5f, 8}, {16.5f, 13}}); g.arc(10, 13, 6.5f, 0, kPi); g.line(5, 2.5f, 9, 6.5f); g.line(15, 2.5f, 11, 6.5f); break;
    case 40: g.box(4, 4, 16, 16, 2); g.dot(7.5f, 7.5f, 1.1f); g.dot(12.5f, 12.5f, 1.1f); g.dot(10, 10, 1.1f); g.dot(12.5f, 7.5f, 1.1f); g.dot(7.5f, 12.5f, 1.1f); break;
    case 41: g.path({{3, 6}, {7, 6}, {13, 14}, {17, 14}}); g.path({{3, 14}, {7, 14}, {13, 6}, {17, 6}}); g.path({{15, 4}, {17, 6}, {15, 8}}); g.path({{15, 12}, {17, 14}, {15, 16}}); break;
    case 42: g.path({{4, 12}, {4, 6}, {15, 6}}); g.path({{13, 4}, {15, 6}, {13, 8}}); g.path({{16, 8}, {16, 14}, {5, 14}}); g.path({{7, 12}, {5, 14}, {7, 16}}); break;
    case 43: g.path({{7, 3}, {13, 3}, {16, 17}, {4, 17}}, true); g.line(10, 14, 14, 5); g.line(5.5f, 13, 14.5f, 13); break;
    case 44: g.circle(8.5f, 8.5f, 5); g.line(12.2f, 12.2f, 16.5f, 16.5f); g.line(8.5f, 6, 8.5f, 11); g.line(6, 8.5f, 11, 8.5f); break;
    case 45: g.path({{2, 10}, {6, 6}, {10, 5}, {14, 6}, {18, 10}, {14, 14}, {10, 15}, {6, 14}}, true); g.circle(10, 10, 2.5f); break;
    case 46: g.path({{2, 10}, {6, 6}, {10, 5}, {14, 6}, {18, 10}, {14, 14}, {10, 15}, {6, 14}}, true); g.line(4, 16, 16, 4); break;
    case 47: g.circle(10, 7, 4); g.line(10, 11, 10, 17); break;
    case 48: g.line(10, 3, 10, 13); g.path({{6, 9}, {10, 13}, {14, 9}}); g.line(4, 17, 16, 17); break;
    case 49: g.line(10, 13, 10, 3); g.path({{6, 7}, {10, 3}, {14, 7}}); g.line(4, 17, 16, 17); break;
    // The left and right arcs touch y = 14.5 at x = 7 and 14, where the line joins them.
    case 50: g.arc(7, 11, 3.5f, kPi * 0.5f, kPi * 1.5f); g.arc(10.5f, 9, 4.5f, kPi, kPi * 2); g.arc(14, 11.5f, 3, -kPi * 0.5f, kPi * 0.5f); g.line(7, 14.5f, 14, 14.5f); break;
    case 51: g.circle(10, 7, 3.5f); g.arc(10, 17.5f, 6.5f, kPi, 2 * kPi); break;
    case 52: g.line(4, 5.5f, 16, 5.5f); g.line(4, 10, 16, 10); g.line(4, 14.5f, 16, 14.5f); break;
    case 53: g.dot(5, 10, 1.5f); g.dot(10, 10, 1.5f); g.dot(15, 10, 1.5f); break;
    case 54: g.box(4, 4, 8.5f, 8.5f); g.box(11.5f, 4, 16, 8.5f); g.box(4, 11.5f, 8.5f, 16); g.box(11.5f, 11.5f, 16, 16); break;
    default: break;
  }
}

}  // namespace

void draw(ui::Painter& p, ui::Rect rect, uint8_t icon, ui::Color color) {
  // A rectangle with an infinite or NaN edge would spoil every coordinate worked out below, so
  // nothing is drawn.
  if (icon >= kCount || !rect.finite()) return;
  // The 20 units fill the shorter side within limits: 20 points give k = 1. A 10-point side is
  // raised from 0.5 to 0.75, so the glyph square spans 15 points and sticks out; a 40-point side
  // is held at 1.5, which spans 30.
  const float k = std::clamp(std::min(rect.width(), rect.height()) / 20.0f, 0.75f, 1.5f);
  const ui::Vec2 c = rect.centre();
  // The Zorvik mark is the synth's own drawing in its own colours, over the icon's 20-unit square.
  if (icon == kZorvikMark) return zorvik_mark::vector(p, ui::Rect::centred(c, 20 * k));
  // The origin lies 10 units up and left of the centre, so unit (10, 10) lands mid-rectangle
  // whatever the clamp did.
  const Pen g{p, {c.x - 10 * k, c.y - 10 * k}, k, color};
  glyph(g, icon);
}

}  // namespace icons
