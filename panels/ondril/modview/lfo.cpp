/*
 * Samples two cycles of an LFO shape for the display and lays out the step columns and knobs that
 * go with it. lfo_geom fixes the plot, lfo_points runs lfo_value across it, and lfo_layer turns
 * the points into shapes. lfo_picture caches that layer and paints the live dot over it, so a
 * moving dot does not change the key.
 */
#include "panels/ondril/modview/lfo.h"

#include <cmath>

#include "engine/dsp/ondril/lfo.h"
#include "panels/ondril/style_layers.h"

namespace ondril::modview {

using ui::Rect;
using ui::Vec2;

// k = 1 gives 761 / 500 - 1 = 0.522; the range is -1 to 0.998. The same k gives the same level, so
// the random shapes hold still between frames.
float lfo_level(uint64_t k) { return float((k * 2654435761ULL) % 1000) / 500.0f - 1.0f; }

float lfo_value(uint64_t shape, uint64_t steps, float smooth, std::span<const float, 16> values, float p) {
  if (shape == 5) return lfo_level(uint64_t(std::floor(8 * p)));
  if (shape == 6) {
    const float x = 8 * p, k = std::floor(x), s = x - k;
    const float a = lfo_level(uint64_t(k)), b = lfo_level(uint64_t(k) + 1);
    // Eases between neighbouring levels with zero slope at both ends, so segments join without a
    // corner. At p = 0.3, x is 2.4, s is 0.4 and the blend is 0.352.
    return a + s * s * (3 - 2 * s) * (b - a);
  }
  dsp::ondril::voice::LfoSettings set;
  set.shape = shape;
  set.steps = steps;
  set.smooth = smooth;
  // A fresh Lfo is passed, so no running voice's state enters the picture.
  return dsp::ondril::voice::Lfo::shape_at(dsp::ondril::voice::Lfo{}, set, values.data(), values.size(), p);
}

LfoGeom lfo_geom(Rect body, float ks) {
  LfoGeom g;
  // The 28 on top clears the 22-tall shape choice; the bottom leaves room for the knob row.
  g.D = {{body.min.x, body.min.y + 28}, {body.max.x, body.max.y - (ks + 34)}};
  g.Q = {{g.D.min.x + 12, g.D.min.y + 10}, {g.D.max.x - 12, g.D.max.y - 10}};
  g.M = (g.Q.min.y + g.Q.max.y) / 2;
  return g;
}

std::array<Vec2, kLfoPoints> lfo_points(const LfoGeom& g, const LfoShape& s) {
  std::array<Vec2, kLfoPoints> pts;
  for (size_t i = 0; i < kLfoPoints; ++i) {
    // t runs from 0 to 2, so i = 60 is half a cycle and i = 120 starts the second one at p = 0.
    const float t = 2.0f * float(i) / 240.0f;
    const float p = std::min(t - std::floor(t), 0.9999f);
    pts[i] = {g.Q.min.x + float(i) / 240.0f * g.Q.width(), lfo_y(g, lfo_value(s.shape, s.steps, s.smooth, s.values, p))};
  }
  return pts;
}

void lfo_layer(style::Shapes& shapes, const LfoGeom& g, const LfoShape& s) {
  ui::Shape mid;
  mid.kind = ui::Shape::Kind::Line;
  mid.points = {{g.Q.min.x, g.M}, {g.Q.max.x, g.M}};
  mid.color = style::LINE;
  mid.width = 1;
  shapes.push_back(std::move(mid));
  const std::array<Vec2, kLfoPoints> pts = lfo_points(g, s);
  style::grad(shapes, pts, style::at_alpha(style::LFO, 51), style::at_alpha(style::LFO, 5), g.M);
  style::glow(shapes, std::vector<Vec2>(pts.begin(), pts.end()), style::LFO, 1.8f);
}

void lfo_picture(const ui::Ui& u, OndrilUi& st, const Live& live, uint64_t l, const LfoGeom& g, const LfoShape& s) {
  ui::Painter& p = u.painter();
  p.rect_filled(g.D, 4, style::WELL);
  style::Key key = style::Key::start("lfo").rect(g.Q).u(s.shape).u(s.steps).f(s.smooth);
  for (float v : s.values) key = key.f(v);
  st.layers
      .get(ui::Tessellation::current(), style::slot("lfo", 0), key.done(), [&](style::Shapes& sh) { lfo_layer(sh, g, s); })
      .paint(p);
  if (live.live) {
    // LFO values follow the envelopes in vals, at indices 5 to 8.
    const Vec2 at{g.D.max.x - 8, lfo_y(g, live.vals[tab_of(l) + 5])};
    p.circle_filled(at, 6, style::at_alpha(style::HIGHLIGHT, 38));
    p.circle_filled(at, 3.2f, style::HIGHLIGHT);
  }
  p.rect(g.Q, 4, style::LINE, 1);
}

Rect lfo_step_column(const LfoGeom& g, uint64_t n, uint64_t k) {
  // Divides by 2n because the plot shows two cycles: with n = 8 and a width of 320, columns are 20
  // wide and end at the middle. n must not be zero.
  const float w = g.Q.width() / float(2 * n);
  const float x = g.Q.min.x + float(k) * w;
  return {{x, g.Q.min.y}, {x + w, g.Q.max.y}};
}

LfoKnobs lfo_knobs(float x0, float x1, float rw, float ks, bool synced) {
  LfoKnobs k;
  k.count = synced ? 4 : 5;
  const float area = (x1 - rw - 8) - x0;
  // Caps the cell so knobs don't drift apart, then centres the group: an area of 500 with five
  // knobs of 40 gives cells of 86 and a left margin of 35.
  k.cell = std::min(area / float(k.count), ks + 46);
  k.left = x0 + (area - k.cell * float(k.count)) / 2;
  return k;
}

}  // namespace ondril::modview
