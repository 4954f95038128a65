#include "panels/fx/dynamics/hist.h"

#include <algorithm>
#include <cmath>

#include "panels/kitx/graph.h"
#include "panels/ui/color_ops.h"

namespace fx::dynamics {

namespace {

// ⌊x · 255⌋, saturating at 0 and 255 (NaN reads 0).
uint8_t opacity_of(float x) { return x > 0 ? uint8_t(std::min(std::floor(x * 255.0f), 255.0f)) : 0; }

}  // namespace

const dsp::tap::TapRing* Hist::ring_at(size_t i) const { return i < rings.size() ? rings[i].get() : nullptr; }

void Hist::gr(ui::Painter& p, size_t ring, ui::Color color) const {
  const dsp::tap::TapRing* r = ring_at(ring);
  const float range = hi - lo;
  // A range of zero or less (or not a number) has no scale to draw on.
  if (!r || !(range > 0) || !std::isfinite(range)) return;
  const std::vector<float> v = kitx::read_hist(*r, n);
  // 0 dB of reduction at the top edge, `range` dB or more at the bottom.
  const std::vector<ui::Vec2> pts =
      kitx::trace_points(rect, v, [range](float x) { return 1.0f - std::min(std::fmax(x, 0.0f) / range, 1.0f); });
  kitx::fill_grad(p, pts, ui::at_opacity(color, 107), ui::at_opacity(color, 51), rect.min.y);
  if (color.a != 0) p.polyline(pts, false, color, 1.3f);
}

void Hist::level(ui::Painter& p, size_t ring, ui::Color color, float fill, float line) const {
  const dsp::tap::TapRing* r = ring_at(ring);
  const float range = hi - lo;
  if (!r || !(range > 0) || !std::isfinite(range)) return;
  const std::vector<float> v = kitx::read_hist(*r, n);
  const float bottom = lo;
  const std::vector<ui::Vec2> pts = kitx::trace_points(rect, v, [bottom, range](float x) {
    return (20.0f * std::log10(std::fmax(x, 1e-7f)) - bottom) / range;  // NaN reads as silence
  });
  if (fill > 0)
    kitx::fill_grad(p, pts, ui::at_opacity(color, opacity_of(fill)), ui::at_opacity(color, opacity_of(fill * 0.25f)),
                    rect.max.y);
  if (const uint8_t a = opacity_of(line); a > 0) p.polyline(pts, false, ui::at_opacity(color, a), 1.2f);
}

float Hist::now(size_t ring) const {
  const dsp::tap::TapRing* r = ring_at(ring);
  if (!r) return 0.0f;
  const uint64_t w = r->written();
  const uint64_t k = std::min<uint64_t>({4, w, r->capacity()});
  float m = 0.0f;
  for (uint64_t i = 1; i <= k; ++i) m = std::fmax(m, r->at(w - i));
  return m;
}

void Hist::grid(ui::Painter& p) const { kitx::db_grid(p, rect, lo, hi, 12); }

}  // namespace fx::dynamics
