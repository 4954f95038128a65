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
  std::vector<float> lengths(points.size() - 1);  // measured once, for the total and the cutting
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    lengths[i - 1] = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    total += lengths[i - 1];
  }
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
    const float len = lengths[i - 1];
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
