#pragma once
// The editor of the device "limiter": the level history after the input gain and of the output
// with the gain reduction and a draggable ceiling line, the gain-reduction column, four readouts
// (true peak, its maximum, momentary and short-term loudness), three knobs and the look-ahead
// note. Edits go out as host parameter gestures through the parameter widgets; the panel keeps
// no state.
#include <array>
#include <cmath>
#include <string>

#include "engine/dsp/builtin/limiter.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/gr_column.h"
#include "panels/fx/dynamics/head.h"
#include "panels/fx/dynamics/hist.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

struct LimiterLayout {
  ui::Rect history;  // the history box
  ui::Rect column;   // the gain-reduction column
  float readout_x = 0.0f;  // the readout column's left edge (it runs to the graph's right edge)
};
LimiterLayout limiter_layout(ui::Rect graph, bool wide);

// The tap's readings: gain reduction, true peak, momentary, short-term and true-peak maximum;
// without a tap, and for a word that is not finite, 0 for the reduction and -120 for the rest.
struct LimiterReadings {
  float gr = 0.0f;
  float peak = -120.0f, momentary = -120.0f, short_term = -120.0f, peak_max = -120.0f;
};
LimiterReadings limiter_readings(const dsp::tap::FxTap* tap);

// The y of the ceiling in the plot (-36 dB at the bottom, +6 dB at the top).
float limiter_ceiling_y(ui::Rect plot, float ceiling_db);
// The ceiling dragged by `dy` points (downward positive): plot height / 42 points per dB, a
// quarter of that while fine.
double ceiling_drag(double start, float dy, bool fine, float plot_h);
// A readout's text: the value to one decimal and the unit, or an em dash, two blanks and the unit
// below -90, for a value that is not finite, and while not live.
std::string limiter_value(float v, std::string_view unit, bool live);
// A true peak's colour: the over colour when it exceeds the ceiling by more than 0.3 dB.
ui::Color peak_color(float v, float ceiling_db);
// "5 ms · {} smp" with the look-ahead in whole samples at the sample rate.
std::string lookahead_note(double sample_rate);
// The history box with its traces, grid, heading and the readout column (steps that take no host).
void limiter_readouts(ui::Painter& p, const LimiterLayout& l, ui::Rect graph, const LimiterReadings& r,
                      float ceiling_db, bool live);

template <class H>
void limiter_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                   const dsp::tap::FxTap* tap) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kAccent);
  const bool live = fx.live && tap != nullptr;
  const FrameLayout f = frame(p, rect, 1);
  const LimiterLayout l = limiter_layout(f.graph, f.wide);
  const ui::Rect& h = l.history;
  const float ceiling = float(host.model("ceiling_db"));

  kitx::well(p, h);
  const ui::Rect plot = under_title(p, h);
  if (tap) {
    kitx::db_grid(p, plot, -36, 6, 6);
    const Hist hist{tap->rings, plot, 240, -36.0f, 6.0f};
    namespace t = dsp::builtin::limiter_trace;
    hist.level(p, t::kInput, palette::kTraceIn, 0.3f, 0.7f);
    hist.level(p, t::kOutput, palette::kRight, 0.22f, 0.95f);
    hist.gr(p, t::kReduction, palette::kReduction);
  }
  const LimiterReadings r = limiter_readings(tap);
  {
    const float yc = limiter_ceiling_y(plot, ceiling);
    const inline_panel::Handle hd =
        inline_panel::grab_line(ui, model, "ceil", inline_panel::Line::Horizontal, yc, plot, accent);
    const float ph = plot.height();
    param::drag_param(host, ui, hd.resp, "ceiling_db",
                      [ph](double start, float, float dy, bool fine) { return ceiling_drag(start, dy, fine, ph); });
    widgets::text(p, {plot.min.x + 8, yc - 8}, ui::Anchor::left_center(),
                  "CEILING " + kit::Fmt::show(kit::Fmt::Db, ceiling), 9, accent);
  }
  limiter_readouts(p, l, f.graph, r, ceiling, live);

  p.rect(f.strip, 4, palette::kOutline, 1.0f);
  const ui::Rect& c = f.strip;
  const float split = c.min.x + 0.7f * c.width();
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"gain_db", "GAIN"}, {"ceiling_db", "CEILING"}, {"release_ms", "RELEASE"}};
  const std::vector<ui::Vec2> at = inline_panel::knob_row({c.min, {split, c.max.y}}, std::size(kKnobs), f.knob);
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, at[i].x, at[i].y, f.knob);
  const float m = (c.min.y + c.max.y) / 2;
  widgets::caps(p, {split, m - 8}, ui::Anchor::left_center(), "LOOK-AHEAD", palette::kTextFaint);
  widgets::text(p, {split, m + 8}, ui::Anchor::left_center(),
                lookahead_note(fx.project ? fx.project->sample_rate : model::Project{}.sample_rate), 10,
                palette::kTextDim);
}

// The limiter panel's state: it keeps none of its own.
struct LimiterPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    limiter_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::dynamics
