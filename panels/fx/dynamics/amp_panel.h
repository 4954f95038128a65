#pragma once
// The editor of the device "amp": the gain stages its model drives, each with its transfer curve
// and the part of it the signal uses now, and the tone stack's response with and without the
// cabinet over a spectrum of the output; then the model choice, the cabinet toggle and six knobs.
// Its state is the smoothed drive, kept in its `AmpPanel`.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/more/amp.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fx/dynamics/filters_db.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/dynamics/head.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

inline constexpr ui::Color kAmpAccent = palette::kAccent;

// The model parameter as 0 clean, 1 crunch, 2 high gain (nearest whole number, clamped).
int amp_model(double v);
// The drive smoothing of one frame: up at once, else 8 % of the way toward `d`.
float amp_drive_step(float smoothed, float d);
// Stage `stage`'s transfer: V1 biased +0.15, V2 -0.1, CLIP none.
float amp_stage(int stage, float x);
// Stage `stage`'s drive for the model at the smoothed drive, capped at 3.
float stage_drive(int stage, int model, float amp_drive);

struct AmpLayout {
  ui::Rect stages;  // the stage area
  ui::Rect tone;    // the tone area
};
AmpLayout amp_layout(ui::Rect graph);

// The stage area: its well, the boxes with their curves and highlights, heading and outline.
void amp_stages(ui::Painter& p, ui::Rect l, int model, float amp_drive, bool live, double gain_db, ui::Color accent);
// The tone plot's two response curves as points, kept while the plot, the tone settings, the
// cabinet switch and the sample rate stay the same (they are rebuilt only when one changes).
struct AmpCurves {
  std::array<float, 9> key{};  // plot x0, y0, x1, y1, bass, mid, treble, presence, sample rate
  bool cab = false;
  bool built = false;
  std::vector<ui::Vec2> stack, all;  // the tone stack alone; with the cabinet (when on)
  uint64_t builds = 0;
};
// The tone plot's response grid and the tone-stack / cabinet curves at `sample_rate`.
void amp_tone_curves(ui::Painter& p, ui::Rect plot, const kitx::FreqAxis& axis, AmpCurves& cache,
                     const std::array<float, 4>& tone, bool cab, float sample_rate, ui::Color accent);
// The tone area's heading: tags and, while live, the in and out levels.
void amp_tone_head(ui::Painter& p, ui::Rect t, bool cab, bool live, float in_db, float out_db, ui::Color accent);

template <class H>
void amp_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters,
               float& amp_drive, AmpCurves& curves) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, kAmpAccent);
  const dsp::tap::FxTap* tap = meters.tap.get();
  const bool live = fx.live;
  const FrameLayout f = frame(p, rect, 1);
  const AmpLayout l = amp_layout(f.graph);
  const int mdl = amp_model(host.model("model"));

  // Non-finite words read as the silent values (meter_word gives 0, hence -140 dB).
  namespace w = dsp::more::amp_meter;
  const float in_db = 20.0f * std::log10(std::fmax(meter_word(tap, w::kInputPeak), 1e-7f));
  const float out_db = 20.0f * std::log10(std::fmax(meter_word(tap, w::kOutputPeak), 1e-7f));
  const float drive = std::fmax(meter_word(tap, w::kDrivePeak), 0.0f);
  amp_drive = amp_drive_step(amp_drive, live ? drive : 0.0f);

  amp_stages(p, l.stages, mdl, amp_drive, live && tap != nullptr, host.model("gain_db"), accent);

  const ui::Rect& t = l.tone;
  kitx::well(p, t);
  const ui::Rect plot = t.inset(1);
  const kitx::FreqAxis axis{plot, 30, 16000};
  axis.grid(p);
  // The response scale reaches below the plot (-60 dB lies a plot height under 0 dB): the
  // spectrum and the curves are clipped to the plot.
  p.push_clip(plot);
  {
    const float dt = analyser_step(meters, fx.now);
    if (tap && tap->ring(dsp::more::amp_trace::kScope)) {
      const uint32_t n = uint32_t(std::clamp(int(plot.width() / 2), 64, 480));
      kitx::Analyzer& an = meters.analyzers[0];
      an.update(*tap->ring(dsp::more::amp_trace::kScope), axis, n, tap->rate(), dt, 3.0f);
      kitx::draw_spectrum(p, plot, an, -84.0f, -6.0f,
                          {ui::at_opacity(palette::kTraceIn, 40), ui::at_opacity(palette::kTraceIn, 5),
                           ui::at_opacity(palette::kTraceIn, 127), 1.0f});
    }
  }
  const bool cab = host.model("cab") > 0.5;
  const std::array<float, 4> tone{float(host.model("bass")), float(host.model("mid")), float(host.model("treble")),
                                  float(host.model("presence"))};
  amp_tone_curves(p, plot, axis, curves, tone, cab,
                  float(fx.project ? fx.project->sample_rate : model::Project{}.sample_rate), accent);
  p.pop_clip();
  amp_tone_head(p, t, cab, live, in_db, out_db, accent);

  // Controls.
  const ui::Rect& c = f.strip;
  p.rect(c, 4, palette::kOutline, 1.0f);
  const float cy = c.min.y + 8 + f.knob / 2;
  ui::Rect span = c;
  if (f.wide) {
    param::choice_param(host, ui, {{c.min.x + 12, cy - 9}, {c.min.x + 242, cy + 13}}, "model",
                        {"Clean", "Crunch", "High Gain"}, accent);
    param::toggle_param(host, ui, {{c.min.x + 12, cy + 18}, {c.min.x + 98, cy + 36}}, "cab", "Cabinet", accent);
    widgets::caps(p, {c.min.x + 108, cy + 27}, ui::Anchor::left_center(), "MODEL", palette::kTextDim);
    span.min.x = c.min.x + 254;
  } else {
    const ui::Rect& g = f.graph;
    param::choice_param(host, ui, {{t.min.x + 8, g.max.y - 40}, {t.min.x + 178, g.max.y - 22}}, "model",
                        {"Clean", "Crunch", "High"}, accent);
    param::toggle_param(host, ui, {{t.min.x + 184, g.max.y - 40}, {t.min.x + 224, g.max.y - 22}}, "cab", "Cab",
                        accent);
  }
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"gain_db", "GAIN"},         {"bass", "BASS"},         {"mid", "MID"},
      {"treble", "TREBLE"},        {"presence", "PRESENCE"}, {"level_db", "LEVEL"}};
  const std::vector<ui::Vec2> at = inline_panel::knob_row(span, std::size(kKnobs), f.knob);
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{}, at[i].x, at[i].y, f.knob);
}

// The amp panel's state: the smoothed drive of its first stage (linear) between frames and the
// kept response curves.
struct AmpPanel {
  float amp_drive = 0.0f;
  AmpCurves curves;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    amp_panel(fx, ui, rect, call.model, call.meters, amp_drive, curves);
  }
};

}  // namespace fx::dynamics
