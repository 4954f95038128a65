#pragma once
// The EQ panel ("eq"): the state rules of its `FxUi`, the per-frame band snapshot, the band under
// the pointer and the graph.
// The graph gestures, the band menu, the header row and the control strip are drawn by their own
// modules as they are added.
#include <string>

#include "panels/fx/eq/graph.h"
#include "panels/fx/eq/hit.h"
#include "panels/fx/routes.h"
#include "panels/ui/sense.h"

namespace fx::eq {

// The state rules of one frame: a new instance id drops the drag and keeps the selection only
// when the model's map holds its `bN_on` at 0.5 or more; a selected band that is off is
// deselected unless a drag runs.
inline void keep_state(FxUi& ui, const model::Plugin& model, const Snapshot& s) {
  if (model.instance_id != ui.instance) {
    ui.instance = model.instance_id;
    ui.drag.reset();
    if (ui.selected) {
      const auto it = *ui.selected < uint32_t(dsp::eq::kBands)
                          ? model.params.find(dsp::eq::band_name(int(*ui.selected), dsp::eq::field::on))
                          : model.params.end();
      if (it == model.params.end() || !(it->second >= 0.5)) ui.selected.reset();
    }
  }
  if (ui.selected && !ui.drag && (*ui.selected >= uint32_t(dsp::eq::kBands) || !s.bands[*ui.selected].on))
    ui.selected.reset();
}

template <class H>
void eq_panel(Fx<H>& fx, const ui::Ui& u, ui::Rect rect, const FxCall& call) {
  Snapshot s;
  read_values(s, fx.host, call.model.params);
  dsp::tap::FxTap* tap = fx.live ? call.meters.tap.get() : nullptr;
  finish(s, tap);
  keep_state(fx.ui, call.model, s);
  const Layout l = layout(rect);
  GraphView v;
  v.selected = fx.ui.selected;
  // The whole graph is one widget; the band under the pointer is hot and shows its readout.
  const ui::Response graph_widget =
      ui::sense(u, l.graph, u.make_id("eq_graph", std::string_view(call.model.instance_id)));
  if (graph_widget.hovered && u.input().pointer)
    v.hover = band_under(s, freq_axis(l.graph), GainAxis(l.graph, fx.ui.range_db), fx.ui.selected,
                         *u.input().pointer);
  if (graph_widget.hovered || fx.ui.drag) fx.ui.last_hover = fx.now;
  if (fx.ui.drag) v.dragged = fx.ui.drag->band;
  v.range_db = fx.ui.range_db;
  v.show_pre = fx.ui.show_pre;
  v.show_post = fx.ui.show_post;
  v.sample_rate = fx.project ? fx.project->sample_rate : 48000.0;
  v.grey = call.model.bypass != 0;
  v.tap = tap;
  v.now = fx.now;
  graph(u.painter(), l.graph, s, v, call.meters);
}

// Routes the device id "eq" to the EQ panel for host type H.
template <class H>
void register_eq() {
  register_route<H>(Route::Eq, &eq_panel<H>);
}

}  // namespace fx::eq
