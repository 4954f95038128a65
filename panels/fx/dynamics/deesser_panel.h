#pragma once
// The editor of the device "deesser": the input and output spectra over 200 Hz .. 22 kHz, the
// split frequency as a marker dragged along the axis with the sibilant band shaded above it, the
// detector's level beside the marker with the threshold mark, the gain-reduction column, and
// the FREQUENCY, THRESHOLD and REDUCTION knobs. The spectra are the metering state's two
// analysers; the panel keeps nothing else.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/builtin/deesser.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/painter.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

struct DeesserLayout {
  ui::Rect graph;        // G: the graph area less the column at its right
  ui::Rect column;       // C: the gain-reduction column
  kitx::FreqAxis axis;   // 200 Hz .. 22 kHz across G
  ui::Rect strip;
  float knob = 0;
};
DeesserLayout deesser_layout(const FrameLayout& f);

// The marker's x for a frequency (1 Hz and below sit where 1 Hz would).
float deesser_x(const DeesserLayout& l, double hz);
// The frequency the marker is dragged to: its start moved `dx` points along the axis.
double deesser_drag(const DeesserLayout& l, double start, float dx);
// The two spectra from rings 2 (input) and 3 (output), each drawn while it is not silent.
void deesser_spectra(ui::Painter& p, const DeesserLayout& l, FxMeters& meters, const dsp::tap::FxTap& tap, float dt);
// The detector's track beside the marker at `x`, its level (only with `live`: in the full
// colour above the threshold) and the threshold mark with its text.
void deesser_detector(ui::Painter& p, const DeesserLayout& l, float x, float level, float threshold, bool live,
                      ui::Color accent);
// "SIBILANCE ABOVE 6.00 KHZ": right of the marker where it fits before G's right edge less 6,
// else ending 8 points left of it.
void deesser_label(ui::Painter& p, const DeesserLayout& l, float x, double hz, ui::Color accent);

template <class H>
void deesser_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kDeesserAccent);
  const DeesserLayout l = deesser_layout(frame(p, rect, 1));
  const ui::Rect& g = l.graph;
  const dsp::tap::FxTap* tap = meters.tap.get();
  const double hz = host.model("freq");
  const float x = deesser_x(l, hz);
  const float dt = analyser_step(meters, fx.now);

  kitx::well(p, g);
  p.push_clip(g.inset(1));
  l.axis.grid(p);
  p.rect_filled({{x, g.min.y}, g.max}, 0, ui::at_opacity(accent, 17));
  float gr = 0.0f;
  if (tap) {
    deesser_spectra(p, l, meters, *tap, dt);
    namespace w = dsp::builtin::deesser_meter;
    gr = meter_word(tap, w::kReduction);
    deesser_detector(p, l, x, meter_word_or(tap, w::kLevel, -120.0f), float(host.model("threshold_db")), fx.live,
                     accent);
  }
  {
    const inline_panel::Handle h = inline_panel::grab_line(ui, model, "freq", inline_panel::Line::Vertical, x, g,
                                                           accent, 1.5f);
    ui.expose("freq_marker", h.resp.rect);  // its own test id: "freq" names the knob
    param::drag_param(host, ui, h.resp, "freq",
                      [l](double start, float dx, float, bool) { return deesser_drag(l, start, dx); });
  }
  deesser_label(p, l, x, hz, accent);
  widgets::caps(p, {g.min.x + 8, g.min.y + 10}, ui::Anchor::left_center(), "SPECTRUM", palette::kTextFaint);
  p.pop_clip();
  kitx::well_frame(p, g);
  gr_column(p, l.column, std::max(gr, 0.0f), std::max(float(host.model("amount_db")), 6.0f));

  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"freq", "FREQUENCY"}, {"threshold_db", "THRESHOLD"}, {"amount_db", "REDUCTION"}};
  const std::vector<ui::Vec2> at = inline_panel::knob_row(l.strip, std::size(kKnobs), l.knob);
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, at[i].x, at[i].y, l.knob);
}

// The de-esser panel's state: none beyond the metering state's analysers.
struct DeesserPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    deesser_panel(fx, ui, rect, call.model, call.meters);
  }
};

}  // namespace fx::dynamics
