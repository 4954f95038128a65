#include "panels/fx/classic/panel_frame.h"

#include <cmath>

#include "panels/fx/dynamics/comp_panel.h"

namespace fx::classic {

float word(const dsp::tap::FxTap* tap, int i) { return tap ? dynamics::meter_word(*tap, i) : 0.0f; }

PanelFrame panel_layout(ui::Painter& p, ui::Rect rect, float lift) {
  PanelFrame pf;
  pf.f = dynamics::frame(p, rect, 1);
  pf.view0 = pf.f.graph;
  pf.f.graph.max.y -= lift;
  pf.hero = hero(p, pf.f);
  return pf;
}

}  // namespace fx::classic
