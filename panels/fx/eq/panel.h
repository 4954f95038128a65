#pragma once
// The EQ panel ("eq"): its state (`EqPanel`: the selected band, the running drag, the band menu
// and the graph's view settings) with the state rules, the per-frame band snapshot, the band under
// the pointer and the graph.
// The graph gestures, the band menu, the header row and the control strip are drawn by their own
// modules as they are added.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dsp/eq/band.h"
#include "panels/fx/eq/graph.h"
#include "panels/fx/eq/hit.h"
#include "panels/fx/fx.h"
#include "panels/ui/sense.h"

namespace fx::eq {

// How an EQ drag on the graph moves its band: by the band handle or by the dynamic handle.
enum class DragMode : uint8_t { Band, Dynamic };

// The drag in progress on the EQ graph.
struct Drag {
  uint32_t band = 0;
  uint64_t gesture = 0;          // number taken from the process-wide gesture counter
  double last_send = 0.0;        // frame time of the last send, 0 at the start
  ui::Vec2 origin;               // pointer press position
  ui::Vec2 start_pos;            // handle position at the start (screen x and y)
  nlohmann::json pending = nlohmann::json::object();  // parameter values not yet sent
  dsp::eq::BandCfg start;        // the band as it was at the start
  DragMode mode = DragMode::Band;
  bool listening = false;        // the drag has soloed the band
};

struct EqPanel {
  std::optional<uint32_t> selected;   // the band shown in the control strip and drawn highlighted
  std::optional<uint32_t> menu_band;  // the band under the pointer when the band menu opened
  std::optional<Drag> drag;
  double menu_freq = 1000.0;  // Hz under the pointer when the band menu opened
  double menu_gain = 0.0;     // dB under the pointer when the band menu opened
  double last_hover = -1.0;   // frame time the graph was last hovered or a drag ran
  uint64_t scroll_gesture = 0;  // gesture of the running scroll-wheel Q change
  double last_scroll = -1.0;    // frame time of the last scroll-wheel Q change
  float range_db = 12.0f;       // the graph spans plus and minus this
  bool show_pre = true;         // draw the spectrum going in
  bool show_post = true;        // draw the spectrum coming out

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& u, ui::Rect rect, const FxCall& call);
};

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
  Snapshot s;
  read_values(s, fx.host, call.model.params);
  dsp::tap::FxTap* tap = fx.live ? call.meters.tap.get() : nullptr;
  finish(s, tap);
  keep_state(*this, fx.ui, call.model, s);
  const Layout l = layout(rect);
  GraphView v;
  v.selected = selected;
  // The whole graph is one widget; the band under the pointer is hot and shows its readout.
  const ui::Response graph_widget =
      ui::sense(u, l.graph, u.make_id("eq_graph", std::string_view(call.model.instance_id)));
  if (graph_widget.hovered && u.input().pointer)
    v.hover = band_under(s, freq_axis(l.graph), GainAxis(l.graph, range_db), selected, *u.input().pointer);
  if (graph_widget.hovered || drag) last_hover = fx.now;
  if (drag) v.dragged = drag->band;
  v.range_db = range_db;
  v.show_pre = show_pre;
  v.show_post = show_post;
  v.sample_rate = fx.project ? fx.project->sample_rate : 48000.0;
  v.grey = call.model.bypass != 0;
  v.tap = tap;
  v.now = fx.now;
  graph(u.painter(), l.graph, s, v, call.meters);
}

}  // namespace fx::eq
