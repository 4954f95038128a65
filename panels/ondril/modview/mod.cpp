/*
 * Splits the MOD page's rectangle into three cards and, when it is taller than 620 points, a strip
 * along the bottom, and draws that strip. `ondril_mod` calls `mod_layout` first and
 * `sources_strip` only when the layout holds a strip.
 */
#include "panels/ondril/modview/mod.h"

#include <cmath>

namespace ondril::modview {

using ui::Rect;

ModLayout mod_layout(Rect r) {
  ModLayout l;
  const float w = r.width(), h = r.height();
  float bottom = r.max.y;
  if (h > 620) {
    // At w = 1000, 985 / 75 floors to 13 columns, 22 / 13 rounds up to 2 rows and sh is 94, so the
    // cards end 104 points above the view's bottom. The minimum of 1 keeps a narrow view from
    // dividing by zero.
    const float c = std::max(1.0f, std::floor((w - 20 + 5) / 75));
    const float rows = std::ceil(22 / c);
    const float sh = rows * 29 + 36;
    l.strip = Rect{{r.min.x, r.max.y - sh}, r.max};
    bottom = r.max.y - sh - 10;
  }
  const float H = bottom - r.min.y;
  if (w >= 900) {
    const float lw = (w - 10) * 0.54f;
    const float eh = std::trunc((H - 10) * 0.5f);
    l.env = {r.min, {r.min.x + lw, r.min.y + eh}};
    l.lfo = {{r.min.x, r.min.y + eh + 10}, {r.min.x + lw, bottom}};
    l.matrix = {{r.min.x + lw + 10, r.min.y}, {r.max.x, bottom}};
  } else {
    const float cw = (w - 10) * 0.5f;
    const float th = (H - 10) * 0.62f;
    l.env = {r.min, {r.min.x + cw, r.min.y + th}};
    l.lfo = {{r.min.x + cw + 10, r.min.y}, {r.max.x, r.min.y + th}};
    l.matrix = {{r.min.x, r.min.y + th + 10}, {r.max.x, bottom}};
  }
  return l;
}

void sources_strip(const ui::Ui& u, OndrilUi& st, const Live& live, Rect r) {
  const Rect body = style::section(u.painter(), r, "",
                                   "SOURCES  \u00B7  LIVE  \u00B7  DRAG ONE ONTO A KNOB IN THE SYNTH VIEW, OR PICK IT IN A ROW",
                                   style::LFO);
  ondril_sources(u, st, live, {{body.min.x, body.min.y - 2}, {body.max.x, body.max.y - 2}}, kStripSources);
}

}  // namespace ondril::modview
