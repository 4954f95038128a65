// The device mark drawn as shapes. A file of its own: the build's mark picture is this drawing
// rendered offscreen by a tool that links the toolkit and this file only.
#include <algorithm>
#include <cmath>

#include "panels/ondril/style.h"

namespace ondril::style {

void vector_mark(ui::Painter& p, Rect r, float phase) {
  constexpr float kPi = std::numbers::pi_v<float>;
  const Vec2 c = r.centre();
  const float R = std::min(r.width(), r.height()) / 2 - 0.5f;

  p.circle_filled(c, R, at_alpha(ACCENT, 12));
  p.circle(c, R, at_alpha(ACCENT, 102), 1);

  // The crescent: a bright disc with a dark one over most of it.
  p.circle_filled({c.x + 0.3f * R, c.y - 0.34f * R}, 0.17f * R, at_alpha(HIGHLIGHT, 229));
  p.circle_filled({c.x + 0.23f * R, c.y - 0.37f * R}, 0.15f * R, palette::kOndrilMarkShadow);

  // Three waves across the lower disc, each as wide as the disc at its height.
  p.push_clip({{c.x - 0.85f * R, c.y - 0.85f * R}, {c.x + 0.85f * R, c.y + 0.85f * R}});
  constexpr float kDrop[3] = {0.02f, 0.24f, 0.46f};
  const Color colours[3] = {ACCENT, at_alpha(ACCENT, 183), at_alpha(ACCENT, 112)};
  const float widths[3] = {1.4f, 1.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    const float y = c.y + R * kDrop[k];
    const float h = std::sqrt(std::max(R * R - (y - c.y) * (y - c.y), 0.0f)) - 2;
    Vec2 pts[23];
    for (int i = 0; i <= 22; ++i) {
      const float u = float(i) / 22.0f;
      pts[i] = {c.x - h + 2 * h * u, y + 0.07f * R * std::sin(-kPi * (phase + 2.6f * u + 0.7f * float(k)))};
    }
    p.polyline(pts, false, colours[k], widths[k]);
  }
  p.pop_clip();
}

}  // namespace ondril::style
