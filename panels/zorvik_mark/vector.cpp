// The vector drawing of the Zorvik mark. Kept apart from the picture upload: the build draws
// the embedded picture from this file alone (tools/zorvik-mark).
#include <algorithm>
#include <array>
#include <cmath>

#include "panels/zorvik_mark/mark.h"

namespace zorvik_mark {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kDiag = 0.70710677f;

// One cubic segment of an outline in its unit coordinates: two control points and the end; each
// segment starts where the one before it ended.
struct Cubic {
  ui::Vec2 c1, c2, end;
};

// Outline A: the flame, six segments from (0, 0).
constexpr std::array<Cubic, 6> kOutlineA{{
    {{-0.3f, 0}, {-0.4f, -0.16f}, {-0.38f, -0.34f}},
    {{-0.36f, -0.52f}, {-0.2f, -0.62f}, {-0.16f, -0.78f}},
    {{-0.04f, -0.7f}, {0.02f, -0.62f}, {0, -0.54f}},
    {{0.1f, -0.66f}, {0.16f, -0.86f}, {0.06f, -1}},
    {{0.34f, -0.84f}, {0.42f, -0.56f}, {0.4f, -0.36f}},
    {{0.38f, -0.12f}, {0.24f, 0}, {0, 0}},
}};
constexpr ui::Vec2 kStartA{0, 0};

// Outline B: the flame's heart, four segments from (0, -0.1).
constexpr std::array<Cubic, 4> kOutlineB{{
    {{-0.14f, -0.1f}, {-0.16f, -0.24f}, {-0.1f, -0.34f}},
    {{-0.05f, -0.42f}, {0.02f, -0.46f}, {0.03f, -0.52f}},
    {{0.12f, -0.42f}, {0.16f, -0.3f}, {0.13f, -0.2f}},
    {{0.1f, -0.12f}, {0.06f, -0.1f}, {0, -0.1f}},
}};
constexpr ui::Vec2 kStartB{0, -0.1f};

// The scale dots' directions from the knob's centre, lower left over the top to lower right.
constexpr std::array<ui::Vec2, 7> kDots{{{-kDiag, kDiag}, {-1, 0}, {-kDiag, -kDiag}, {0, -1},
                                         {kDiag, -kDiag}, {1, 0}, {kDiag, kDiag}}};

// The outline as a polyline: its start, then ten points per segment at t = 0.1 .. 1.0, each
// unit point (u, v) placed at c + s (0.004 + 0.27 u, 0.1419 + 0.27 v).
template <size_t N>
std::vector<ui::Vec2> outline(ui::Vec2 start, const std::array<Cubic, N>& segs, ui::Vec2 c, float s) {
  auto place = [&](ui::Vec2 u) { return ui::Vec2{c.x + s * (0.004f + 0.27f * u.x), c.y + s * (0.1419f + 0.27f * u.y)}; };
  std::vector<ui::Vec2> pts;
  pts.reserve(1 + 10 * N);
  pts.push_back(place(start));
  ui::Vec2 p0 = start;
  for (const Cubic& k : segs) {
    for (int i = 1; i <= 10; ++i) {
      const float t = float(i) / 10, m = 1 - t;
      const float a = m * m * m, b = 3 * m * m * t, d = 3 * m * t * t, e = t * t * t;
      pts.push_back(place({a * p0.x + b * k.c1.x + d * k.c2.x + e * k.end.x,
                           a * p0.y + b * k.c1.y + d * k.c2.y + e * k.end.y}));
    }
    p0 = k.end;
  }
  return pts;
}

}  // namespace

std::vector<ui::Vec2> circle_pts(ui::Vec2 centre, float radius, int n) {
  std::vector<ui::Vec2> pts;
  pts.reserve(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const float a = kTwoPi * float(i) / float(n);
    pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return pts;
}

void stroke(ui::Painter& p, std::span<const ui::Vec2> points, bool closed, float width) {
  const std::array<std::pair<float, ui::Color>, 3> passes{{{3.2f, kWideGlow}, {1.8f, kNarrowGlow}, {1.0f, kLine}}};
  for (const auto& [k, colour] : passes) {
    const float w = k * width;
    // A pass without a width is laid down transparent: nothing is stroked.
    if (w > 0)
      p.polyline(points, closed, colour, w);
    else
      p.polyline(points, closed, ui::Color{}, 0.0f);
  }
}

void vector(ui::Painter& p, ui::Rect rect) {
  const float s = std::min(rect.width(), rect.height());
  const ui::Vec2 c = rect.centre();
  const float h = 0.011f * s, w1 = std::max(h, 1.0f);
  const int n = std::clamp(int(std::floor(s / 2)), 24, 96);

  stroke(p, circle_pts(c, 0.455f * s, n), true, std::max(0.008f * s, 0.8f));
  const ui::Vec2 k{c.x, c.y + 0.015f * s};
  stroke(p, circle_pts(k, 0.255f * s, n), true, w1);

  // The pointer tick, up and to the left.
  const std::array<ui::Vec2, 2> tick{{{k.x - 0.1683f * s * kDiag, k.y - 0.1683f * s * kDiag},
                                      {k.x - 0.24735f * s * kDiag, k.y - 0.24735f * s * kDiag}}};
  stroke(p, tick, false, 1.15f * w1);

  for (size_t i = 0; i < kDots.size(); ++i) {
    const ui::Vec2 at{k.x + 0.33f * s * kDots[i].x, k.y + 0.33f * s * kDots[i].y};
    const bool end = i == 0 || i + 1 == kDots.size();
    p.circle_filled(at, (end ? 2.2f : 1.76f) * h, kDotGlow);
    p.circle_filled(at, std::max(end ? h : 0.8f * h, 0.6f), kLine);
  }

  stroke(p, outline(kStartA, kOutlineA, c, s), false, w1);
  stroke(p, outline(kStartB, kOutlineB, c, s), false, 0.8f * w1);
}

}  // namespace zorvik_mark
