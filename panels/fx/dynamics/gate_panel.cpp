/*
 * Works out the gate editor's geometry and state pill, and maps the threshold to and from plot
 * height on one 84 dB scale, so a dragged line follows the pointer.
 */
#include "panels/fx/dynamics/gate_panel.h"

namespace fx::dynamics {

GateLayout gate_layout(ui::Rect g) {
  return {{g.min, {g.max.x - 42, g.max.y - 30}},
          {{g.max.x - 34, g.min.y}, {g.max.x, g.max.y - 30}},
          {{g.min.x, g.max.y - 22}, g.max}};
}

float gate_thresh_y(ui::Rect plot, float threshold_db) {
  return plot.max.y - plot.height() * std::clamp((threshold_db + 84.0f) / 84.0f, 0.0f, 1.0f);
}

double gate_thresh_drag(double start, float dy, bool fine, float plot_h) {
  if (!(plot_h > 0)) return start;
  // On a plot 168 points high a decibel takes 2 points: dragging down by 10 lowers the threshold
  // by 5 dB, or 1.25 dB when fine.
  const double per_db = double(plot_h) / 84.0;
  return start - double(dy) / per_db * (fine ? 0.25 : 1.0);
}

void gate_pill(ui::Painter& p, ui::Rect pill, float gr, bool live, ui::Color accent) {
  const bool open = gr < 1.0f;
  const bool lit = open && live;
  p.rect_filled(pill, 3, lit ? ui::mix(palette::kBackground, accent, 0.45f) : palette::kControl);
  widgets::caps(p, pill.centre(), ui::Anchor::center(), open ? "OPEN" : "CLOSED",
                lit ? palette::kWhite : palette::kTextDim);
}

float gate_reduction(const dsp::tap::FxTap* tap) {
  return std::max(meter_word(tap, dsp::builtin::gate_meter::kReduction), 0.0f);
}

}  // namespace fx::dynamics
