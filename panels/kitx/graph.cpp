#include "panels/kitx/graph.h"

#include <fmt/format.h>

#include <cmath>

#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace kitx {

std::vector<float> read_hist(const dsp::tap::TapRing& ring, uint32_t n) {
  std::vector<float> out(n, 0.0f);
  const uint32_t k = std::min(n, ring.capacity());
  // The ring reads zeros in front of what was written, which is what the history wants too.
  ring.read_newest(std::span<float>(out).subspan(n - k));
  return out;
}

namespace {

void strip(ui::Painter& p, std::span<const ui::Vec2> a, std::span<const ui::Vec2> b, std::span<const ui::Color> ca,
           std::span<const ui::Color> cb) {
  const size_t n = a.size();
  std::vector<ui::MeshVertex> v;
  std::vector<uint32_t> idx;
  v.reserve(2 * n);
  idx.reserve(6 * (n - 1));
  for (size_t i = 0; i < n; ++i) {
    v.push_back({a[i], ca[i]});
    v.push_back({b[i], cb[i]});
    if (i == 0) continue;
    const uint32_t pt = uint32_t(2 * (i - 1)), pb = pt + 1, t = pt + 2, bt = pt + 3;
    idx.insert(idx.end(), {pt, pb, t, pb, bt, t});
  }
  p.mesh(v, idx);
}

}  // namespace

void fill_grad(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color top, ui::Color bottom, float base_y) {
  if (points.size() < 2) return;
  std::vector<ui::Vec2> base;
  base.reserve(points.size());
  for (ui::Vec2 q : points) base.push_back({q.x, base_y});
  std::vector<ui::Color> ct(points.size(), top), cb(points.size(), bottom);
  strip(p, points, base, ct, cb);
}

void fill_between(ui::Painter& p, std::span<const ui::Vec2> first, std::span<const ui::Vec2> second, ui::Color color) {
  if (first.size() != second.size() || first.size() < 2) return;
  std::vector<ui::Color> c(first.size(), color);
  strip(p, first, second, c, c);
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
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
  if (!std::isfinite(total)) return;
  if (total / period > 100000) {
    // A pattern far finer than a pixel: the dashes would take ages to cut and look solid anyway.
    p.polyline(points, false, stroke.color, stroke.width);
    return;
  }
  float phase = 0;  // distance into the present period
  std::vector<ui::Vec2> run;
  for (size_t i = 1; i < points.size(); ++i) {
    const ui::Vec2 a = points[i - 1], b = points[i];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    float s = 0;
    while (s < len) {
      const bool on = phase < dash;
      const float left = (on ? dash : period) - phase;
      const float take = std::min(left, len - s);
      auto at = [&](float d) { return ui::Vec2{a.x + (b.x - a.x) * d / len, a.y + (b.y - a.y) * d / len}; };
      if (on) {
        if (run.empty()) run.push_back(at(s));
        run.push_back(at(s + take));
      }
      s += take;
      phase += take;
      if (on && phase >= dash && !run.empty()) {
        p.polyline(run, false, stroke.color, stroke.width);
        run.clear();
      }
      if (phase >= period) phase -= period;
    }
  }
  if (run.size() >= 2) p.polyline(run, false, stroke.color, stroke.width);
}

void ic_x(ui::Painter& p, ui::Rect rect, ui::Color color) {
  const ui::Vec2 c = rect.centre();
  p.line({c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}, color, 1.4f);
  p.line({c.x - 3.5f, c.y + 3.5f}, {c.x + 3.5f, c.y - 3.5f}, color, 1.4f);
}

}  // namespace kitx
