/*
 * Works out the layout and text for the compact synth page, while the templates in the header draw
 * the controls. The strip and card geometry are computed from the rectangle passed in, so nothing
 * is kept between calls. Only `card_title` draws and reads the pointer.
 */
#include "panels/ondril/compact/compact.h"

#include <algorithm>
#include <cmath>

namespace ondril::compact {

using ui::Rect;

uint32_t active_osc(const std::array<double, 3>& on) {
  for (uint32_t k = 0; k < 3; ++k)
    if (on[k] > 0.5) return k;
  // With all three off, index 0 still gives callers a valid oscillator row.
  return 0;
}

StripGeom strip_geom(Rect r, float body_top) {
  StripGeom g;
  const float W = r.width(), H = r.height();
  g.s = std::min(std::clamp(H - 50, 24.0f, 40.0f), std::max(W / 8 - 22, 24.0f));
  const float fit = std::floor(W / (g.s + 26));
  // The minimum of 4 keeps the four sound knobs, and the cap of 8 leaves at most four macros. At W
  // = 400 and H = 150, s is 28, fit is floor(400 / 54) = 7, so three macros show.
  g.n = fit <= 3 ? 4 : size_t(std::min(fit, 8.0f));
  g.c = W / float(g.n);
  g.left = r.min.x;
  g.y = (r.max.y + body_top - 18) / 2 - 12;
  if (g.n > 4) g.split = r.min.x + 4 * g.c;
  return g;
}

std::string strip_caption(const dsp::ParamMap& params, uint32_t macro) {
  const std::string label = style::upper(dsp::ondril::patch::macro_label(params, macro));
  if (label.empty()) return fmt::format("M{}", macro + 1);
  return std::string(cut_chars(label, 8));
}

CardGeom card_geom(Rect r) {
  CardGeom g;
  const float W = r.width(), H = r.height();
  g.big = H > 330;
  g.t = r.max.y - (g.big ? 102.0f : 94.0f);
  g.ks = g.big ? 34.0f : 30.0f;
  g.ms = g.big ? 40.0f : 32.0f;
  const bool full = W >= kFullWidth;
  g.cards = full ? 3 : 1;
  const float fw = full ? std::clamp(W * 0.26f, 200.0f, 320.0f) : (W - 6) * 0.42f;
  const float top = r.min.y, bottom = g.t - 6;
  g.filter = {{r.max.x - fw, top}, {r.max.x, bottom}};
  const float m = float(g.cards);
  // Takes off the gap before the filter and those between cards: at W = 700, (700 - 200 - 6 - 12)
  // / 3 is about 160.7.
  const float cw = ((r.max.x - fw - 6) - r.min.x - 6 * (m - 1)) / m;
  for (size_t i = 0; i < g.cards; ++i) {
    const float x = r.min.x + (cw + 6) * float(i);
    g.osc[i] = {{x, top}, {x + cw, bottom}};
  }
  const float side = std::min(0.42f * W, 520.0f);
  g.macros = {{r.min.x, g.t}, {full ? r.max.x - side - 6 : r.max.x, r.max.y}};
  if (full) g.amp = Rect{{r.max.x - side, g.t}, r.max};
  return g;
}

float knob_x(Rect body, size_t n, size_t j, float size) {
  // Narrow bodies share their width equally; wider ones keep the knobs grouped about the centre.
  const float pitch = std::min(body.width() / float(n), size + 46);
  return body.centre().x - pitch * float(n) / 2 + pitch * (float(j) + 0.5f);
}

std::string osc_title(uint32_t osc, std::string_view table) {
  return fmt::format("OSC {}  \u00B7  {}", osc + 1, style::upper(table));
}

ui::Response card_title(const ui::Ui& u, Rect area, ui::Id id, std::string_view expose_as, std::string_view text) {
  u.expose(expose_as, area);
  const ui::Response resp = ui::sense(u, area, id);
  style::label(u.painter(), ui::Anchor::left_center(), text, resp.hovered ? style::TEXT : style::TEXT_DIM,
               {area.min.x, area.min.y + 9});
  return resp;
}

}  // namespace ondril::compact
