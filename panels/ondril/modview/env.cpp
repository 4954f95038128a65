/*
 * Turns an envelope's eight values into a curve, its drag handles and the painted graph. env_geom
 * comes first: the curve, the plateau marker and the handles take their positions from its
 * EnvGeom, so they stay aligned when a value moves. env_picture paints the well, the cached layer,
 * the live bar and the frame, in that order.
 */
#include "panels/ondril/modview/env.h"

#include <cmath>

#include "panels/ondril/style_layers.h"

namespace ondril::modview {

using ui::Rect;
using ui::Vec2;

float env_seg(uint32_t row, float pw, float value) {
  // On a plot 400 wide a full-range time takes 100 points and a zero time still takes 2.
  return pw / 4 * std::max(0.02f, dsp::ondril::to_norm(row, value));
}

EnvGeom env_geom(Rect r, uint64_t e, const EnvValues& v) {
  namespace env = dsp::ondril::rows::env;
  EnvGeom g;
  g.plot = {{r.min.x + 14, r.min.y + 12}, {r.max.x - 14, r.max.y - 12}};
  g.PW = g.plot.width();
  g.PH = g.plot.height();
  g.attack = env_seg(env_row(e, env::attack), g.PW, v[env::attack]);
  // A zero hold collapses completely, so x_h equals x_a; any other hold is drawn at 0.6 of the
  // normal segment scale.
  g.hold = v[env::hold] > 0 ? 0.6f * env_seg(env_row(e, env::hold), g.PW, v[env::hold]) : 0.0f;
  g.decay = env_seg(env_row(e, env::decay), g.PW, v[env::decay]);
  g.release = env_seg(env_row(e, env::release), g.PW, v[env::release]);
  g.x_a = g.plot.min.x + g.attack;
  g.x_h = g.x_a + g.hold;
  g.x_d = g.x_h + g.decay;
  // Sustain has no duration, so its plateau takes a fixed 14% of the plot.
  g.x_s = g.x_d + g.PW * 0.14f;
  g.x_r = g.x_s + g.release;
  g.y_s = env_y(g, v[env::sustain]);
  return g;
}

float env_y(const EnvGeom& g, float level) { return g.plot.max.y - level * g.PH; }

float env_shape(float c, float t) {
  // Near c = 0 the quotient below tends to 0/0, and its limit is t. For c = 0.5 and t = 0.5 it
  // gives about 0.82: positive curves move early, negative ones late.
  if (std::fabs(c) < 0.001f) return t;
  return (1 - std::exp(-6 * c * t)) / (1 - std::exp(-6 * c));
}

std::array<Vec2, kEnvPoints> env_points(const EnvGeom& g, const EnvValues& v) {
  namespace env = dsp::ondril::rows::env;
  std::array<Vec2, kEnvPoints> pts;
  const float S = v[env::sustain];
  size_t k = 0;
  for (int i = 0; i <= 24; ++i) {
    const float t = float(i) / 24;
    pts[k++] = {g.plot.min.x + t * g.attack, env_y(g, env_shape(v[env::attack_curve], t))};
  }
  // The single points here and after the decay draw the flat stretches. The sequence 25 + 1 + 25 +
  // 1 + 25 must fill kEnvPoints exactly, since pts has no default values.
  pts[k++] = {g.x_h, g.plot.min.y};
  for (int i = 0; i <= 24; ++i) {
    const float t = float(i) / 24;
    // Runs from 1 down to S: with S = 0.4, a shape value of 0.5 gives 0.7.
    pts[k++] = {g.x_h + t * g.decay, env_y(g, 1 - (1 - S) * env_shape(v[env::decay_curve], t))};
  }
  pts[k++] = {g.x_s, g.y_s};
  for (int i = 0; i <= 24; ++i) {
    const float t = float(i) / 24;
    pts[k++] = {g.x_s + t * g.release, env_y(g, S * (1 - env_shape(v[env::release_curve], t)))};
  }
  return pts;
}

void env_layer(style::Shapes& shapes, const EnvGeom& g, const EnvValues& v) {
  ui::Shape marker;
  marker.kind = ui::Shape::Kind::Line;
  marker.points = {{g.x_s, g.plot.min.y}, {g.x_s, g.plot.max.y}};
  marker.color = style::at_alpha(style::TEXT_FAINT, 63);
  marker.width = 1;
  shapes.push_back(std::move(marker));
  const std::array<Vec2, kEnvPoints> pts = env_points(g, v);
  style::grad(shapes, pts, style::at_alpha(style::ENV, 56), ui::Color{}, g.plot.max.y);
  style::glow(shapes, std::vector<Vec2>(pts.begin(), pts.end()), style::ENV, 1.8f);
}

size_t env_handles(const EnvGeom& g, bool big, std::array<EnvHandle, 5>& out) {
  auto point = [](uint32_t seg, Vec2 at) { return EnvHandle{seg, at, false, {{at.x - 9, at.y - 9}, {at.x + 9, at.y + 9}}}; };
  size_t n = 0;
  const float top = g.plot.min.y, bottom = g.plot.max.y;
  out[n++] = point(0, {g.x_a, top});
  // Without the hold point four handles are written and the last entry of out is untouched, so
  // callers must stop at the returned count.
  if (big) out[n++] = point(1, {g.x_h, top});
  out[n++] = point(2, {g.x_d, g.y_s});
  const Vec2 bar{(g.x_d + g.x_s) / 2, g.y_s};
  // Keeps the bar at least 18 wide to grab, even where the plateau is narrower.
  const float half = std::max(g.PW * 0.14f, 18.0f) / 2;
  out[n++] = EnvHandle{3, bar, true, {{bar.x - half, bar.y - 7}, {bar.x + half, bar.y + 7}}};
  out[n++] = point(4, {g.x_r, bottom});
  return n;
}

void env_picture(const ui::Ui& u, OndrilUi& st, const Live& live, Rect r, uint64_t e, bool big, const EnvGeom& g,
                 const EnvValues& v) {
  ui::Painter& p = u.painter();
  p.rect_filled(r, 4, style::WELL);
  // Whatever env_layer draws from must feed this key, or a change to it would not alter the key.
  style::Key key = style::Key::start("env").rect(g.plot);
  for (float x : v) key = key.f(x);
  st.layers
      .get(ui::Tessellation::current(), style::slot("env", big ? 10 : 0), key.done(),
           [&](style::Shapes& s) { env_layer(s, g, v); })
      .paint(p);
  if (live.live) {
    // Envelope levels sit at indices 1 to 4 of vals.
    const float level = std::clamp(live.vals[tab_of(e) + 1], 0.0f, 1.0f);
    const float x = r.max.x - 6;
    p.line({x, g.plot.max.y}, {x, g.plot.max.y - level * g.PH}, style::HIGHLIGHT, 3);
  }
  p.rect(g.plot, 4, style::LINE, 1);
}

void env_handle_look(ui::Painter& p, const EnvGeom& g, const EnvHandle& h, bool hot) {
  if (h.bar) {
    // The curve already shows the plateau, so the bar is drawn only when hot.
    if (hot) p.line({g.x_d, g.y_s}, {g.x_s, g.y_s}, style::HIGHLIGHT, 3);
    return;
  }
  const float radius = hot ? 5.5f : 4.0f;
  p.circle_filled(h.at, radius, hot ? style::HIGHLIGHT : h.segment == 1 ? style::TEXT_DIM : style::ENV);
  p.circle(h.at, radius, style::WELL, 1.5f);
}

}  // namespace ondril::modview
