/*
 * Builds a panel's frame; the lift has to come before `hero`, which sizes panels and knob from the
 * shortened graph.
 */
#include "panels/fx/classic/panel_frame.h"

namespace fx::classic {

PanelFrame panel_layout(ui::Painter& p, ui::Rect rect, float lift) {
  PanelFrame pf;
  pf.f = dynamics::frame(p, rect, 1);
  pf.view0 = pf.f.graph;
  pf.f.graph.max.y -= lift;
  pf.hero = hero(p, pf.f);
  return pf;
}

}  // namespace fx::classic
