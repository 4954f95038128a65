#pragma once
// The EQ panel ("eq"): its state (`EqPanel`, state.h) with the state rules, the per-frame band
// snapshot, the band under the pointer, the band editing on the graph (edit.h) and the graph.
// The band menu (menu.h), the header row and the control strip (strip.h) are drawn by their own
// modules.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/eq/band.h"
#include "panels/fx/eq/edit.h"
#include "panels/fx/eq/graph.h"
#include "panels/fx/eq/hit.h"
#include "panels/fx/eq/menu.h"
#include "panels/fx/eq/strip.h"
#include "panels/fx/eq/state.h"
#include "panels/fx/fx.h"
#include "panels/ui/sense.h"

namespace fx::eq {

// The state rules of one frame: a new instance id drops the drag and keeps the selection only
// when the model's map holds its `bN_on` at 0.5 or more; a selected band that is off is
// deselected unless a drag runs.
inline void keep_state(EqPanel& st, FxUi& ui, const model::Plugin& model, const Snapshot& s) {
  if (model.instance_id != ui.instance) {
    ui.instance = model.instance_id;
    st.drag.reset();
    if (st.selected) {
      const auto it = *st.selected < uint32_t(dsp::eq::kBands)
                          ? model.params.find(dsp::eq::band_name(int(*st.selected), dsp::eq::field::on))
                          : model.params.end();
      if (it == model.params.end() || !(it->second >= 0.5)) st.selected.reset();
    }
  }
  if (st.selected && !st.drag && (*st.selected >= uint32_t(dsp::eq::kBands) || !s.bands[*st.selected].on))
    st.selected.reset();
}

template <class H>
void EqPanel::draw(Fx<H>& fx, const ui::Ui& u, ui::Rect rect, const FxCall& call) {
  take_add_answer(fx, *this);
  Snapshot s;
  read_values(s, fx.host, call.model.params);
  dsp::tap::FxTap* tap = fx.live ? call.meters.tap.get() : nullptr;
  finish(s, tap);
  if (drag && call.model.instance_id != fx.ui.instance) finish_drag(fx, *this, false);
  keep_state(*this, fx.ui, call.model, s);
  const Layout l = layout(rect);
  const kitx::FreqAxis axis = freq_axis(l.graph);
  const GainAxis gain(l.graph, range_db);
  GraphView v;
  // The whole graph is one widget; the band under the pointer is hot and shows its readout.
  const ui::Response graph_widget =
      ui::sense(u, l.graph, u.make_id("eq_graph", std::string_view(call.model.instance_id)));
  if (graph_widget.hovered && u.input().pointer) v.hover = band_under(s, axis, gain, selected, *u.input().pointer);
  if (graph_widget.hovered || drag) last_hover = fx.now;
  edit(fx, *this, u, graph_widget, EditFrame{s, l.graph, axis, gain, v.hover, call.target, call.model});
  v.selected = selected;
  if (drag) v.dragged = drag->band;
  v.range_db = range_db;
  v.show_pre = show_pre;
  v.show_post = show_post;
  v.sample_rate = fx.project ? fx.project->sample_rate : 48000.0;
  v.grey = call.model.bypass != 0;
  v.tap = tap;
  v.now = fx.now;
  graph(u.painter(), l.graph, s, v, call.meters);
  header(fx, *this, u, l, tap);
  strip(fx, *this, u, l, s);
  band_menu(fx, *this, u, graph_widget, s, call.target, call.model);
}

template <class H>
bool EqPanel::delete_key(H& host, FxUi& ui, std::string_view target, const model::Plugin& model, bool live,
                         std::shared_ptr<const model::Project> project, double position) {
  return eq_delete_selected(host, *this, ui, target, model, live, std::move(project), position);
}

}  // namespace fx::eq
