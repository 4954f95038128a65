/*
 * Lays out and draws the de-esser's display: input and output spectra, a detector meter beside the
 * frequency line, and that line's label. The layout comes first, since its frequency axis is
 * shared by the spectra, the line's position and the drag. The analysers live in the caller's
 * `FxMeters` and are updated while drawing; the other functions depend on their arguments alone.
 */
#include "panels/fx/dynamics/deesser_panel.h"

#include <cmath>

#include "engine/util/utf8.h"
#include "panels/fx/dynamics/head.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/analyzer.h"

namespace fx::dynamics {

DeesserLayout deesser_layout(const FrameLayout& f) {
  const ui::Rect& a = f.graph;
  DeesserLayout l;
  // The graph gives up 42 points on the right: 34 for the column and 8 as the gap between them.
  l.graph = {a.min, {a.max.x - 42, a.max.y}};
  l.column = {{a.max.x - 34, a.min.y}, a.max};
  l.axis = kitx::FreqAxis{l.graph, 200, 22000};
  l.strip = f.strip;
  l.knob = f.knob;
  return l;
}

// The floor of 1 Hz keeps a zero or negative frequency out of the axis mapping.
float deesser_x(const DeesserLayout& l, double hz) { return l.axis.x_of(std::max(hz, 1.0)); }

// The travel is added in screen space and then mapped back to hertz, so the line moves by as many
// points as the pointer.
double deesser_drag(const DeesserLayout& l, double start, float dx) { return l.axis.f_of(deesser_x(l, start) + dx); }

void deesser_spectra(ui::Painter& p, const DeesserLayout& l, FxMeters& meters, const dsp::tap::FxTap& tap, float dt) {
  namespace t = dsp::builtin::deesser_trace;
  const dsp::tap::TapRing* in = tap.ring(t::kInput);
  const dsp::tap::TapRing* out = tap.ring(t::kOutput);
  if (!in || !out) return;  // a tap of another layout draws no spectra
  const ui::Rect& g = l.graph;
  // One spectrum point per two points of width, so 800 gives 400. Clamping before the unsigned
  // conversion keeps a negative width from turning into a huge count.
  const uint32_t n = uint32_t(std::clamp(int(std::floor(g.width() / 2)), 64, 560));
  // The input in the input traces' grey, the output in the right channel's cyan.
  const kitx::SpectrumLook looks[2] = {
      {ui::at_opacity(palette::kTraceIn, 40), ui::at_opacity(palette::kTraceIn, 5),
       ui::at_opacity(palette::kTraceIn, 127), 1.2f},
      {ui::at_opacity(palette::kRight, 51), ui::at_opacity(palette::kRight, 5), ui::at_opacity(palette::kRight, 229),
       1.2f},
  };
  const dsp::tap::TapRing* rings[2] = {in, out};
  // Input and output each keep their own analyser, and the output comes second so that it lies
  // over the input.
  for (size_t i = 0; i < 2; ++i) {
    kitx::Analyzer& an = meters.analyzers[i];
    an.update(*rings[i], l.axis, n, tap.rate(), dt, 4.5f);
    kitx::draw_spectrum(p, g, an, -84.0f, -6.0f, looks[i]);
  }
}

void deesser_detector(ui::Painter& p, const DeesserLayout& l, float x, float level, float threshold, bool live,
                      ui::Color accent) {
  const ui::Rect& g = l.graph;
  const ui::Rect t{{x + 6, g.min.y + 22}, {x + 12, g.max.y - 16}};
  p.rect_filled(t, 2, ui::at_opacity(palette::kControl, 204));
  // The track covers -72 to 0 dB: -18 dB stands at three quarters of its height, and values beyond
  // the range stop at the ends.
  auto y_of = [&](float db) { return t.max.y - t.height() * std::clamp((db + 72.0f) / 72.0f, 0.0f, 1.0f); };
  // The level bar needs live data, whereas the threshold mark below is drawn regardless. The bar
  // turns to the full accent only above the threshold.
  if (live)
    p.rect_filled({{t.min.x, y_of(level)}, t.max}, 2, level > threshold ? accent : ui::at_opacity(accent, 114));
  const float ty = y_of(threshold);
  p.line({x + 3, ty}, {x + 58, ty}, palette::kAccent, 1.5f);
  widgets::num(p, {x + 18, ty - 7}, ui::Anchor::left_center(), kit::Fmt::show(kit::Fmt::Db, threshold), 9,
               palette::kAccent);
}

void deesser_label(ui::Painter& p, const DeesserLayout& l, float x, double hz, ui::Color accent) {
  const ui::Rect& g = l.graph;
  const std::string label = "SIBILANCE ABOVE " + utf8::upper(kit::fmt_hz(hz));
  const float w = text_w(p, label, ui::Family::Ui, widgets::kCapsSize, widgets::kCapsSpacing).width;
  // The label goes right of the line while it ends more than 6 points before the graph's edge;
  // otherwise it flips to the left side.
  if (x + 18 + w < g.max.x - 6)
    widgets::caps(p, {x + 18, g.min.y + 10}, ui::Anchor::left_center(), label, accent);
  else
    widgets::caps(p, {x - 8, g.min.y + 10}, ui::Anchor::right_center(), label, accent);
}

}  // namespace fx::dynamics
