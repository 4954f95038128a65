#include "panels/kitx/graph.h"

#include <fmt/format.h>

#include <cmath>

#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace kitx {

std::vector<float> read_hist(const dsp::tap::TapRing& ring, uint32_t n) {
  std::vector<float> out(n, 0.0f);
  read_hist(ring, out);
  return out;
}

void read_hist(const dsp::tap::TapRing& ring, std::span<float> out) {
  const size_t k = std::min<size_t>(out.size(), ring.capacity());
  std::fill(out.begin(), out.end() - ptrdiff_t(k), 0.0f);
  // The ring reads zeros in front of what was written, which is what the history wants too.
  ring.read_newest(out.subspan(out.size() - k));
}

void fill_grad(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color top, ui::Color bottom, float base_y) {
  if (points.size() < 2) return;
  std::vector<ui::Vec2> base(points.size());
  fill_grad(p, points, top, bottom, base_y, base);
}

void fill_grad(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color top, ui::Color bottom, float base_y,
               std::span<ui::Vec2> base) {
  if (points.size() < 2 || base.size() != points.size()) return;
  for (size_t i = 0; i < points.size(); ++i) base[i] = {points[i].x, base_y};
  p.strip(points, base, top, bottom);
}

void fill_between(ui::Painter& p, std::span<const ui::Vec2> first, std::span<const ui::Vec2> second, ui::Color color) {
  if (first.size() != second.size() || first.size() < 2) return;
  p.strip(first, second, color, color);
}

void thin_series(std::span<const ui::Vec2> points, float tol, std::vector<uint32_t>& keep, float level) {
  keep.clear();
  const size_t n = points.size();
  if (n == 0) return;
  // The side of `level` a point lies on: above `over`, below `under`, or on it (0) within a
  // thousandth of a point; every point is on it without a level.
  const bool split = std::isfinite(level);
  const float over = split ? level + 1.0f / 1024 : INFINITY, under = split ? level - 1.0f / 1024 : -INFINITY;
  auto side = [&](float y) { return int(y > over) - int(y < under); };
  // From the last kept point (the anchor), the slopes of the lines through it that pass every
  // point since within `tol` lie between lo and hi; the next point is reachable while the line
  // to it keeps within them and no point since lay on the other side of the level (`last` is
  // the side they were last on).
  size_t a = 0;
  keep.push_back(0);
  float ax = points[0].x, ay = points[0].y, lo = -INFINITY, hi = INFINITY;
  int last = side(ay);
  auto anchor = [&](size_t i) {
    a = i;
    keep.push_back(uint32_t(i));
    ax = points[i].x;
    ay = points[i].y;
    lo = -INFINITY;
    hi = INFINITY;
  };
  for (size_t j = 1; j < n; ++j) {
    const float x = points[j].x, y = points[j].y, dx = x - ax;
    const int here = side(y);
    const float inv = 1.0f / dx, s = (y - ay) * inv;
    // No slope to take (x not ascending, a point or the anchor not finite), or a crossing.
    const bool lost = !(dx > 0) || !std::isfinite(y) || !std::isfinite(ay) || !std::isfinite(dx);
    const bool cross = here * last < 0;
    if (lost | cross | (s < lo) | (s > hi)) [[unlikely]] {
      if (lost || j - 1 == a) {
        // The point before (where it is not the anchor) and this one are kept: a crossing
        // from the anchor then lies between neighbours.
        if (lost && j - 1 > a) keep.push_back(uint32_t(j - 1));
        anchor(j);
        last = here;
        continue;
      }
      // The line to j would leave a point between too far, or cross the level: the point
      // before j is kept and j is taken again from there.
      anchor(j - 1);
      --j;
      continue;
    }
    last = here != 0 ? here : last;
    const float slack = tol * inv;
    lo = std::max(lo, s - slack);
    hi = std::min(hi, s + slack);
  }
  if (keep.back() != n - 1) keep.push_back(uint32_t(n - 1));
}

void gather(std::span<const ui::Vec2> points, std::span<const uint32_t> keep, std::vector<ui::Vec2>& out) {
  out.resize(keep.size());
  for (size_t i = 0; i < keep.size(); ++i) out[i] = points[keep[i]];
}

void db_grid(ui::Painter& p, ui::Rect rect, float bottom, float top, float step) {
  // A step of zero or less (or not a number) would never leave the loop.
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(top) || !std::isfinite(bottom) || !(top > bottom)) return;
  const float h = rect.height();
  for (float v = step * std::floor(top / step); v > bottom; v -= step) {
    const float y = std::round(rect.max.y - h * (v - bottom) / (top - bottom)) + 0.5f;
    if (!(y > rect.min.y + 6 && y < rect.max.y - 6)) continue;
    p.line({rect.min.x, y}, {rect.max.x, y}, (v == 0 ? palette::kLine : palette::kGridMinor), 1.0f);
    widgets::num(p, {rect.max.x - 4, y - 6}, ui::Anchor::right_center(), fmt::format("{:.0f}", v), 8.0f,
                 palette::kTextFaint);
  }
}

void dashed(ui::Painter& p, std::span<const ui::Vec2> points, Stroke stroke, float dash, float gap) {
  if (points.size() < 2) return;
  if (!(dash + gap > 0) || !std::isfinite(dash + gap)) {
    // No pattern to repeat: a positive dash with no room for gaps is a solid line.
    if (dash > 0) p.polyline(points, false, stroke.color, stroke.width);
    return;
  }
  dash = std::max(dash, 0.0f);
  gap = std::max(gap, 0.0f);
  if (dash <= 0) return;
  const float period = dash + gap;
  // Kept per thread and reused: a graph cuts dozens of curves a frame.
  thread_local std::vector<float> lengths;  // measured once, for the total and the cutting
  thread_local std::vector<ui::Vec2> runs;  // every dash's points, one after another
  thread_local std::vector<uint32_t> ends;  // where each dash's points end in `runs`
  lengths.resize(points.size() - 1);
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    // The float hypotenuse as the library's hypotf takes it: in double, rounded once.
    const double dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
    lengths[i - 1] = float(std::sqrt(dx * dx + dy * dy));
    total += lengths[i - 1];
  }
  if (!std::isfinite(total)) return;
  if (total / period > 100000) {
    // A pattern far finer than a pixel: the dashes would take ages to cut and look solid anyway.
    p.polyline(points, false, stroke.color, stroke.width);
    return;
  }
  runs.clear();
  ends.clear();
  float phase = 0;  // distance into the present period
  size_t run_from = 0;  // where the present dash starts in `runs`
  // A dash point this close to the one before it is left out: a piece that short (a dash
  // ending or starting just past a corner, by rounding) has no direction of its own to speak of,
  // and the stroke's end would turn to it.
  constexpr float kApart = 1.0f / 256;
  auto add = [&](ui::Vec2 q) {
    if (runs.size() > run_from) {
      const float dx = q.x - runs.back().x, dy = q.y - runs.back().y;
      if (dx * dx + dy * dy < kApart * kApart) return;
    }
    runs.push_back(q);
  };
  for (size_t i = 1; i < points.size(); ++i) {
    const ui::Vec2 a = points[i - 1], b = points[i];
    const float len = lengths[i - 1];
    float s = 0;
    while (s < len) {
      const bool on = phase < dash;
      const float left = (on ? dash : period) - phase;
      const float take = std::min(left, len - s);
      auto at = [&](float d) { return ui::Vec2{a.x + (b.x - a.x) * d / len, a.y + (b.y - a.y) * d / len}; };
      if (on) {
        if (runs.size() == run_from) runs.push_back(at(s));
        add(at(s + take));
      }
      s += take;
      phase += take;
      if (on && phase >= dash && runs.size() > run_from) {
        // A dash of one point (all of it shorter than kApart) is no dash.
        if (runs.size() - run_from >= 2) ends.push_back(uint32_t(runs.size()));
        else runs.resize(run_from);
        run_from = runs.size();
      }
      if (phase >= period) phase -= period;
    }
  }
  if (runs.size() - run_from >= 2) ends.push_back(uint32_t(runs.size()));
  p.polylines(std::span(runs).first(ends.empty() ? 0 : ends.back()), ends, stroke.color, stroke.width);
}

void ic_x(ui::Painter& p, ui::Rect rect, ui::Color color) {
  const ui::Vec2 c = rect.centre();
  p.line({c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}, color, 1.4f);
  p.line({c.x - 3.5f, c.y + 3.5f}, {c.x + 3.5f, c.y - 3.5f}, color, 1.4f);
}

}  // namespace kitx
