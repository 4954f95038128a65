#pragma once
// Drawing pieces of the meter and plot views: histories read from a tap ring, value series as
// screen points, gradient fills under a curve and bands between two, the decibel grid, dashed
// polylines and the small close cross.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/tap/tap_ring.h"
#include "panels/ui/painter.h"

namespace kitx {

struct Stroke {
  float width = 1.0f;
  ui::Color color;
};

// The newest n values of the ring, oldest first; places the ring cannot fill (n above its
// capacity, or fewer values written) read 0.
std::vector<float> read_hist(const dsp::tap::TapRing& ring, uint32_t n);
// The same into `out` (its size is n), for a caller that reuses its buffer every frame.
void read_hist(const dsp::tap::TapRing& ring, std::span<float> out);

// Value i of n at x = left + i / (max(n, 2) − 1) × width, y = bottom − clamp(map(v), 0, 1) × height.
template <class Map>
std::vector<ui::Vec2> trace_points(ui::Rect rect, std::span<const float> values, Map&& map) {
  std::vector<ui::Vec2> pts;
  pts.reserve(values.size());
  const float d = float(std::max<size_t>(values.size(), 2) - 1);
  for (size_t i = 0; i < values.size(); ++i) {
    const float t = std::clamp(float(map(values[i])), 0.0f, 1.0f);
    pts.push_back({rect.min.x + float(i) / d * rect.width(), rect.max.y - t * rect.height()});
  }
  return pts;
}

// One mesh from the curve down to `base_y`, `top` colour at the curve fading to `bottom` at the
// base. Nothing for fewer than 2 points.
void fill_grad(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color top, ui::Color bottom, float base_y);
// The same with the base line's points in `base` (its size is the curve's), for a caller that
// reuses its buffer every frame.
void fill_grad(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color top, ui::Color bottom, float base_y,
               std::span<ui::Vec2> base);
// The band between two curves of equal length (at least 2 points each) in one colour.
void fill_between(ui::Painter& p, std::span<const ui::Vec2> first, std::span<const ui::Vec2> second, ui::Color color);

// Of a series of points over ascending x, the indices of those that stand for it to within `tol`
// points up or down, in `keep`: the first and the last point and, between them, the points a
// greedy pass needs so that every point left out lies within `tol` in y of the segment joining
// the kept points on either side of it. With a `level` (a number), no segment joins points on
// opposite sides of y = level (points within a thousandth of a point of it count as on it)
// unless they are neighbours in the series, so a band filled from the series to that level
// keeps its outline where it crosses it. Points whose x does not ascend from the one before,
// and points that are not finite, are kept with the points before them.
// A graph draws a series through the kept points only: at a tolerance far below a pixel the
// strokes and fills it paints cover the same pixels, with a fraction of the vertices.
void thin_series(std::span<const ui::Vec2> points, float tol, std::vector<uint32_t>& keep, float level = NAN);
// The points at the indices `keep`, in `out`.
void gather(std::span<const ui::Vec2> points, std::span<const uint32_t> keep, std::vector<ui::Vec2>& out);

// Horizontal lines and labels every `step` dB from the top level down to (not including) the
// bottom level; palette::kLine at 0 dB, palette::kGridMinor otherwise; levels within 6 points of the top or bottom
// edge are left out. A step that is not positive draws nothing.
void db_grid(ui::Painter& p, ui::Rect rect, float bottom, float top, float step);

// The polyline cut into dashes and gaps, starting with a dash at the first point and carrying
// the pattern across corners. A pattern whose dash + gap is not positive (or not a number) draws
// the polyline whole when the dash is positive, else nothing.
void dashed(ui::Painter& p, std::span<const ui::Vec2> points, Stroke stroke, float dash, float gap);

// Two 1.4-point diagonals through the rectangle's centre, 7 points across.
void ic_x(ui::Painter& p, ui::Rect rect, ui::Color color);

}  // namespace kitx
