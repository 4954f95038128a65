#pragma once
// The editor of the device "bassenh": a low-end graph from 20 Hz to 2 kHz with the band below the
// crossover tinted, the draggable crossover, the spectra of the output and of the added harmonics
// and bars predicting where a note below the crossover and its harmonics land; the ADDED meter of
// the harmonics' level; one row of knobs. The smoothed level is kept in `BassEnhPanel`.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/color/bassenh_view.h"
#include "panels/fx/color/curve_cache.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"

namespace fx::color {

template <class H>
void bassenh_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters,
                   float& added) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const dsp::tap::FxTap* tap = fx.live ? meters.tap.get() : nullptr;
  const bool dimmed = model.bypass != 0;
  const std::string_view inst = model.instance_id;
  const double sr = fx.project ? fx.project->sample_rate : model::Project{}.sample_rate;
  const double freq = fx.pv("freq"), harmonics = fx.pv("harmonics"), bass_db = fx.pv("bass_db");

  const dynamics::FrameLayout fr = dynamics::frame(p, rect, 1);
  const ui::Rect& c = fr.graph;
  const float xg = c.max.x - 48;
  const ui::Rect graph{c.min, {xg, c.max.y}};
  const ui::Rect g = bass_plot(graph);
  const kitx::FreqAxis axis{g, 20, 2000};

  kitx::well(p, graph);
  p.push_clip(graph.inset(1));
  const Points bars = cached(slot(inst, 30), bass_hash(freq, harmonics, bass_db, sr, g),
                             [&] { return bass_predicted(freq, harmonics, bass_db, sr); });
  bass_graph(p, graph, axis, freq, bars, meters, tap, fx.now, dimmed);

  // The crossover: dragged along the axis from its value's own position.
  const float x = axis.x_of(freq);
  const ui::Rect hit{{x - 6, g.min.y}, {x + 6, g.max.y}};
  ui.expose("bxo", hit);
  const ui::Response resp = ui::sense(ui, hit, ui.make_id("bxo", inst));
  const bool hot = resp.hovered || resp.dragged;
  if (hot) ui::set_cursor(ui::Cursor::ResizeH);
  const double shown = param::drag_param(host, ui, resp, "freq", [axis](double start, float dx, float, bool) {
    return axis.f_of(axis.x_of(start) + dx);
  });
  bass_crossover(p, g, axis.x_of(shown), shown, hot, dimmed);
  bass_head(p, graph, dimmed);
  p.pop_clip();
  kitx::well_frame(p, graph);

  bass_added_step(added, tap);
  bass_meter(p, {{c.max.x - 40, c.min.y}, c.max}, added);

  // The knobs: HARMONICS large at the left, the other three in equal slots.
  const ui::Rect& s = fr.strip;
  const float k = fr.knob, ws = s.width(), y0 = s.min.y + 8;
  const ui::Color low = dimmed ? palette::kTextFaint : kBassLow;
  param::knob_fmt(host, ui, "harmonics", "HARMONICS", dimmed ? palette::kTextFaint : kBassHarmonics,
                  param::Formatter{[](double v) { return pct(v); }}, s.min.x + 0.16f * ws, y0 + k / 2 - 2, 1.2f * k);
  const float x1 = s.min.x + 0.32f * ws, sw = std::min((s.max.x - x1) / 3, 0.9f * k + 62);
  const float left = (x1 + s.max.x) / 2 - 1.5f * sw, ky = y0 + 0.45f * k + 2;
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"freq", "FREQUENCY"}, {"bass_db", "ORIGINAL BASS"}, {"output_db", "OUTPUT"}};
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, low, param::Formatter{},
                    left + sw * (float(i) + 0.5f), ky, 0.9f * k);
}

// The bass enhancer panel's state: the smoothed level of the added harmonics in dB.
struct BassEnhPanel {
  float added = -90.0f;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    bassenh_panel(fx, ui, rect, call.model, call.meters, added);
  }
};

}  // namespace fx::color
