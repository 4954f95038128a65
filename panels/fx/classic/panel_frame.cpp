#include "panels/fx/classic/panel_frame.h"

#include <cmath>

namespace fx::classic {

float word(const dsp::tap::FxTap* tap, int i) {
  if (!tap) return 0.0f;
  const float v = tap->load(i);
  return std::isfinite(v) ? v : 0.0f;
}

PanelFrame panel_layout(ui::Painter& p, ui::Rect rect, float lift) {
  PanelFrame pf;
  pf.f = dynamics::frame(p, rect, 1);
  pf.view0 = pf.f.graph;
  pf.f.graph.max.y -= lift;
  pf.hero = hero(p, pf.f);
  return pf;
}

}  // namespace fx::classic
