#pragma once
// The editor of the device "multiband": the three bands over a logarithmic frequency axis with
// the input and output spectra, each band's gain reduction, level and draggable threshold, the
// two draggable crossovers, and the knob groups of the bands with the shared attack and release.
// The spectra are the metering state's two analysers; the panel keeps nothing else.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/dsp/more/multiband.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/dynamics/frame.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/freq_axis.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/cursor.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"

namespace fx::dynamics {

inline constexpr std::array<ui::Color, 3> kBandColors = {palette::kBandLow, palette::kAccent, palette::kRight};

// The graph's scales: frequency along x (16 Hz .. 24 kHz), threshold dB along y.
struct MbScale {
  ui::Rect g;
  float x(double f) const { return g.min.x + g.width() * float(std::log(std::max(f, 1.0) / 16.0) / std::log(1500.0)); }
  double f(float x) const { return 16.0 * std::pow(1500.0, double((x - g.min.x) / g.width())); }
  float y(float d) const { return (g.max.y - 16) - (g.height() - 46) * std::clamp((d + 60.0f) / 60.0f, 0.0f, 1.0f); }
};

struct MbBand {
  float x0, x1;
};
// The three bands' x ranges (the high crossover at max(high, 1.5 × low)), clamped to the graph.
std::array<MbBand, 3> mb_bands(const MbScale& s, double low_freq, double high_freq);
// A band threshold dragged by `dy` points: (G height − 46) / 60 points per dB, a quarter while fine.
double mb_thresh_drag(double start, float dy, bool fine, float graph_h);
// A crossover dragged by `dx` points along the axis from its value's own position.
double mb_freq_drag(const MbScale& s, double start, float dx);
// The band's reduction text and its colour: "0.0 dB" grey below 0.05 dB, else red.
std::pair<std::string, ui::Color> mb_gr_text(float gr);
// The bands' fills, the spectra's pictures and the per-band bars, captions and reduction texts
// (steps that take no host).
void mb_band_items(ui::Painter& p, const MbScale& s, const std::array<MbBand, 3>& b, const std::array<float, 3>& gr,
                   bool dimmed);
void mb_spectrum(ui::Painter& p, ui::Rect g, const kitx::Analyzer& an, ui::Color color, uint8_t fill_top, uint8_t line);
void mb_level_bar(ui::Painter& p, const MbScale& s, const MbBand& b, float level, float threshold, ui::Color c);
void mb_pill(ui::Painter& p, float x, float y, double hz);

template <class H>
void mb_band_group(H& host, const ui::Ui& ui, ui::Rect cell, std::string_view band, ui::Color c, float ks) {
  ui::Painter& p = ui.painter();
  p.rect_filled({{cell.min.x + 6, cell.min.y - 3}, {cell.max.x - 6, cell.min.y - 1}}, 1, ui::at_opacity(c, 204));
  const float s = std::min(cell.width() / 3, ks + 62);
  const float cx = (cell.min.x + cell.max.x) / 2, cy = cell.min.y + 4 + ks / 2 + 2;
  const std::string names[] = {fmt::format("{}_threshold_db", band), fmt::format("{}_ratio", band),
                               fmt::format("{}_gain_db", band)};
  const std::string_view caps[] = {"THRESH", "RATIO", "GAIN"};
  for (int k = 0; k < 3; ++k)
    param::knob_fmt(host, ui, names[k], caps[k], c, param::Formatter{}, cx - 1.5f * s + (float(k) + 0.5f) * s, cy, ks);
}

template <class H>
void multiband_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const bool dimmed = model.bypass;
  const dsp::tap::FxTap* tap = meters.tap.get();
  const bool live = fx.live && tap != nullptr;
  const bool wide = rect.width() >= inline_panel::kWideWidth;
  const FrameLayout f = frame(p, rect, wide ? 1 : 2);
  const ui::Rect& g = f.graph;
  kitx::well(p, g);
  const MbScale sc{g};
  const kitx::FreqAxis axis{g, 16, 24000};
  axis.grid(p);
  const double low = host.model("low_freq"), high = host.model("high_freq");
  const std::array<MbBand, 3> bands = mb_bands(sc, low, high);

  std::array<float, 3> gr{0, 0, 0}, level{-120, -120, -120};
  namespace w = dsp::more::multiband_meter;
  for (int b = 0; b < 3; ++b) {
    gr[size_t(b)] = meter_word_or(tap, w::kReduction + b, 0.0f);
    level[size_t(b)] = meter_word_or(tap, w::kLevel + b, -120.0f);
  }
  // The fills, then the spectra over them, then the band items.
  for (int b = 0; b < 3; ++b)
    p.rect_filled({{bands[size_t(b)].x0, g.min.y}, {bands[size_t(b)].x1, g.max.y}}, 0,
                  ui::at_opacity(kBandColors[size_t(b)], dimmed ? 5 : 15));
  {
    const float dt = analyser_step(meters, fx.now);
    // The tap must have the input and output scope rings: another layout draws no spectra.
    namespace t = dsp::more::multiband_trace;
    if (tap && tap->rings.size() > t::kOutputScope) {
      p.push_clip(g);
      const uint32_t n = uint32_t(std::clamp(int(std::floor(g.width() / 2)), 64, 640));
      meters.analyzers[0].update(*tap->rings[t::kInputScope], axis, n, tap->rate(), dt, 4.5f);
      mb_spectrum(p, g, meters.analyzers[0], palette::kTraceIn, 35, 127);
      meters.analyzers[1].update(*tap->rings[t::kOutputScope], axis, n, tap->rate(), dt, 4.5f);
      mb_spectrum(p, g, meters.analyzers[1], palette::kOutSpectrum, 25, 216);
      p.pop_clip();
    }
  }
  mb_band_items(p, sc, bands, gr, dimmed);

  static constexpr std::string_view kThresh[] = {"low_threshold_db", "mid_threshold_db", "high_threshold_db"};
  for (size_t b = 0; b < 3; ++b) {
    const ui::Color c = dimmed ? palette::kTextFaint : kBandColors[b];
    const float t = float(host.model(kThresh[b]));
    const float yt = sc.y(t);
    const ui::Rect handle{{bands[b].x0, yt - 6}, {bands[b].x1, yt + 6}};
    // The band's threshold knob has the parameter's name; its line is the name's handle.
    ui.expose(fmt::format("{}@handle", kThresh[b]), handle);
    const ui::Response resp =
        ui::sense(ui, handle, ui.make_id("grab", std::string_view(model.instance_id), kThresh[b]));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeV);
    const float gh = g.height();
    param::drag_param(host, ui, resp, kThresh[b],
                      [gh](double start, float, float dy, bool fine) { return mb_thresh_drag(start, dy, fine, gh); });
    p.line({bands[b].x0 + 4, yt}, {bands[b].x1 - 4, yt}, hot ? palette::kWhite : c, hot ? 2.0f : 1.5f);
    widgets::num(p, {(bands[b].x0 + bands[b].x1) / 2, yt - 8}, ui::Anchor::center(), kit::Fmt::show(kit::Fmt::Db, t), 9,
                 c);
    if (live) mb_level_bar(p, sc, bands[b], level[b], t, c);
  }
  // The crossovers: the low one at its raw value, the high one where its band border is.
  static constexpr std::string_view kFreqs[] = {"low_freq", "high_freq"};
  for (size_t k = 0; k < 2; ++k) {
    const double v = k == 0 ? low : high;
    const float x = k == 0 ? sc.x(low) : sc.x(std::max(high, 1.5 * low));
    const ui::Rect handle{{x - 6, g.min.y}, {x + 6, g.max.y}};
    ui.expose(kFreqs[k], handle);
    const ui::Response resp = ui::sense(ui, handle, ui.make_id("grab", std::string_view(model.instance_id), kFreqs[k]));
    const bool hot = resp.hovered || resp.dragged;
    if (hot) ui::set_cursor(ui::Cursor::ResizeH);
    param::drag_param(host, ui, resp, kFreqs[k],
                      [sc](double start, float dx, float, bool) { return mb_freq_drag(sc, start, dx); });
    p.line({x, g.min.y}, {x, g.max.y}, hot ? palette::kWhite : palette::kTextDim, hot ? 2.0f : 1.0f);
    mb_pill(p, x, g.max.y - 26, v);
  }
  kitx::well_frame(p, g);

  // Controls.
  const ui::Rect& c = f.strip;
  kitx::well_frame(p, c);
  const float r = f.pitch, cw = c.width(), ks = f.knob;
  static constexpr std::string_view kBands[] = {"low", "mid", "high"};
  ui::Rect ar;
  float ay;
  if (wide) {
    const float a[] = {0, 0.27f, 0.54f, 0.81f};
    for (size_t b = 0; b < 3; ++b)
      mb_band_group(host, ui, {{c.min.x + a[b] * cw, c.min.y + 8}, {c.min.x + a[b + 1] * cw, c.min.y + 8 + r}}, kBands[b],
                    kBandColors[b], ks);
    ar = {{c.min.x + 0.82f * cw, c.min.y}, c.max};
    ay = c.min.y + 8 + 3 + ks / 2 + 2;
  } else {
    const float y0 = c.min.y + 8, xm = c.min.x + 0.5f * cw;
    mb_band_group(host, ui, {{c.min.x, y0}, {xm, y0 + r}}, kBands[0], kBandColors[0], ks);
    mb_band_group(host, ui, {{xm, y0}, {c.max.x, y0 + r}}, kBands[1], kBandColors[1], ks);
    mb_band_group(host, ui, {{c.min.x, y0 + r}, {xm, y0 + 2 * r}}, kBands[2], kBandColors[2], ks);
    ar = {{c.min.x + 0.55f * cw, y0 + r}, {c.min.x + 0.95f * cw, y0 + 2 * r}};
    ay = c.min.y + 8 + r + 3 + ks / 2 + 2;
  }
  const float s = std::min(ar.width() / 2, ks + 62);
  const float cx = (ar.min.x + ar.max.x) / 2;
  param::knob_fmt(host, ui, "attack_ms", "ATTACK", palette::kTextDim, param::Formatter{}, cx - s / 2, ay, ks);
  param::knob_fmt(host, ui, "release_ms", "RELEASE", palette::kTextDim, param::Formatter{}, cx + s / 2, ay, ks);
}

// The multiband panel's state: none beyond the metering state's analysers.
struct MultibandPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    multiband_panel(fx, ui, rect, call.model, call.meters);
  }
};

}  // namespace fx::dynamics
