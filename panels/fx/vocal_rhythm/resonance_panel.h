#pragma once
// The editor of the resonance suppressor "resonance": in the view, the input and output spectra
// on a 20 Hz .. 20 kHz axis, the cut the device makes per band hanging from the top edge (the
// 128 bands of its latest reduction frame, smoothed from frame to frame), the focus range shaded
// outside its two edges, which are dragged along the axis, and the depth limit; in the side box
// the large DEPTH knob and the cut now with its bar; in the knob row the stereo mode, DELTA,
// six knobs and the latency. The spectra are the metering state's two analysers; the newest
// reduction values and the displayed ones live in the vocal kit's scratch, the curve's points
// in the panel's state.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/vocal_rhythm/resonance.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/util/utf8.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/space/mod_kit.h"
#include "panels/fx/vocal_rhythm/hero_knob.h"
#include "panels/fx/vocal_rhythm/kit.h"
#include "panels/kit/fmt.h"
#include "panels/kitx/freq_axis.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace fx::vocal_rhythm {

// The side box's width (0.72 of it below the wide width).
inline constexpr float kResonanceSide = 170.0f;
// The bands of a reduction frame, and the newest values of the ring the panel reads to find the
// last whole frame among them.
inline constexpr size_t kCutBands = dsp::vocal_rhythm::resonance::Resonance::kBands;
inline constexpr size_t kCutHistory = 2 * kCutBands;
// A displayed cut above this (dB) is drawn.
inline constexpr float kCutShown = 0.05f;
// The displayed cut falls this fast (dB per second).
inline constexpr float kCutFall = 30.0f;

// The view's plot below its head strip, and the axis across it.
ui::Rect res_plot(ui::Rect view);
kitx::FreqAxis res_axis(ui::Rect view);
// Points per dB of cut: 0.42 of the plot's height for 1.25 times the depth (at least 6 dB).
float res_scale(ui::Rect plot, double depth_db);
// Band i's frequency for a band scale up to `top` Hz (at least 1000).
double res_band_hz(size_t i, double top);

// One frame of the displayed cut `shown` (kCutBands values). With `frame` (the last whole
// reduction frame, kCutBands values) each band rises toward its new value by min(40 dt, 1) of the
// gap and falls at 30 dB/s, never below it; without one (no frame written yet, or not live) a
// cut sinks to 0 at 30 dB/s and a negative value moves toward 0 by the rise's share.
void res_cut_step(std::span<float> shown, std::span<const float> frame, float dt);
// Where the last whole frame of kCutBands values starts among the newest kCutHistory values of a
// ring that has `written` values in all.
size_t res_frame_start(uint64_t written);
// The cut curve's points and whether any band is drawn (above 0.05 dB).
bool res_cut_points(const kitx::FreqAxis& axis, float top_y, float scale, double top_hz, std::span<const float> shown,
                    std::span<ui::Vec2> out);

// The texts: a focus handle's label ("LOW 200 HZ"), the depth limit's ("-6.0 dB"), the cut now
// ("-3.2 dB", "0.0 dB" below 0.05 dB), the latency of one analysis frame at the project's rate
// ("LATENCY 21 MS · COMPENSATED").
std::string res_focus_label(std::string_view word, double hz);
std::string res_depth_label(double depth_db);
std::string res_cut_text(float cut);
std::string res_latency_text(double sample_rate);
// The head's title and short title: "SPECTRUM · WHAT IS CUT" / "SPECTRUM", or with delta on
// "SPECTRUM · LISTENING TO WHAT IS REMOVED" / "DELTA".
std::pair<std::string_view, std::string_view> res_titles(bool delta);

// The resonance suppressor panel's state: the cut curve's points and its fill's base, reused
// every frame.
struct ResonancePanel {
  std::array<ui::Vec2, kCutBands> curve{}, base{};

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call);
};

// The two spectra of the tap's rings 0 (filled) and 1 (a line) over the plot, each while it is
// not silent.
void res_spectra(ui::Painter& p, const kitx::FreqAxis& axis, FxMeters& meters, const dsp::tap::FxTap& tap, float dt);
// The displayed cut of this frame from the tap (its scratch's second vector), then its curve.
// Answers the cut now.
float res_cut(ui::Painter& p, const kitx::FreqAxis& axis, const dsp::tap::FxTap& tap, bool live, double depth_db,
              float dt, Scratch& s, ResonancePanel& st, ui::Color accent);
// The depth limit across the plot between the two focus edges, with its label.
void res_depth_limit(ui::Painter& p, ui::Rect plot, double depth_db, float xl, float xh, ui::Color accent);
// The side box's cut now and its bar below the DEPTH knob.
void res_cut_now(ui::Painter& p, ui::Rect side, float cut, double depth_db, ui::Color accent);

// A focus edge for `name` at its own value's x, dragged along the axis under ("focus", instance
// id, name): a line 1.2 points in `color`, 2 points white with the horizontal-resize cursor while
// hovered or dragged, and its label at the plot's foot, right of the line for LOW and left of it
// for HIGH.
template <class H>
void res_focus_handle(Fx<H>& fx, const ui::Ui& ui, const model::Plugin& model, const kitx::FreqAxis& axis,
                      ui::Rect view, std::string_view name, std::string_view word, bool right_of, ui::Color color) {
  ui::Painter& p = ui.painter();
  const ui::Rect& S = axis.rect;
  const double hz = fx.pv(name);
  const float x = axis.x_of(std::max(hz, 1.0));
  const ui::Rect clip = view.inset(1);
  const ui::Rect strip{{std::max(x - 6, clip.min.x), std::max(S.min.y, clip.min.y)},
                       {std::min(x + 6, clip.max.x), std::min(S.max.y, clip.max.y)}};
  ui.expose(name, strip);
  ui.expose(fmt::format("focus.{}", name), strip);
  const ui::Response resp = ui::sense(ui, strip, ui.make_id("focus", std::string_view(model.instance_id), name));
  param::drag_param(fx.host, ui, resp, name, [axis](double start, float dx, float, bool) {
    return axis.f_of(axis.x_of(std::max(start, 1.0)) + dx);
  });
  const bool hot = resp.hovered || resp.dragged;
  if (hot) ui::set_cursor(ui::Cursor::ResizeH);
  p.line({x, S.min.y}, {x, S.max.y}, hot ? palette::kWhite : color, hot ? 2.0f : 1.2f);
  widgets::caps(p, {right_of ? x + 5 : x - 5, S.max.y - 34},
                right_of ? ui::Anchor::left_center() : ui::Anchor::right_center(), res_focus_label(word, hz), color);
  if (auto row = fx.host.spec(name))
    ui::hover_text(ui, resp, fmt::format("{}\nDrag left/right \xC2\xB7 Shift for fine", row->help));
}

template <class H>
void resonance_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, FxMeters& meters,
                     ResonancePanel& st) {
  static const model::Project kNoProject;
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kReduction);
  const ui::Color second = inline_panel::accent(model, palette::kAccent);
  const VocalAreas va = layout(p, rect, kResonanceSide);
  const ui::Rect& V = va.view;
  const kitx::FreqAxis axis = res_axis(V);
  const ui::Rect& S = axis.rect;
  const float dt = analyser_step(meters, fx.now);
  const double low = fx.pv("low_hz"), high = fx.pv("high_hz"), depth = fx.pv("depth_db");
  const float xl = axis.x_of(std::max(std::min(low, high), 1.0));
  const float xh = axis.x_of(std::max(std::max(low, high), 1.0));
  const dsp::tap::FxTap* tap = meters.tap.get();
  const bool tapped = tap && tap->rings.size() >= 3;

  display_open(p, V);
  axis.grid(p);
  const ui::Color shade = ui::at_opacity(palette::kShade, 0x5A);
  if (xl > S.min.x) p.rect_filled({S.min, {xl, S.max.y}}, 0, shade);
  if (xh < S.max.x) p.rect_filled({{xh, S.min.y}, S.max}, 0, shade);
  float cut = 0;
  {
    ScratchLease s(ui, scratch_id(ui, "res_scr", model.instance_id));
    if (tapped) {
      res_spectra(p, axis, meters, *tap, dt);
      cut = res_cut(p, axis, *tap, fx.live, depth, dt, *s, st, accent);
    }
  }
  if (tapped) res_depth_limit(p, S, depth, xl, xh, accent);
  res_focus_handle(fx, ui, model, axis, V, "low_hz", "LOW", true, second);
  res_focus_handle(fx, ui, model, axis, V, "high_hz", "HIGH", false, second);
  const auto [title, short_title] = res_titles(fx.pv("delta") > 0.5);
  title_key(p, V, title, short_title, {{"IN", palette::kTraceIn}, {"OUT", palette::kRight}, {"CUT", accent}});
  display_close(p, V);

  // The side box: the depth knob, the cut now and its bar.
  const ui::Rect& SB = va.side;
  const float d = std::max(std::min(va.knob, (SB.max.y - 54 - SB.min.y) - 60), 36.0f);
  hero_knob(fx, ui, {SB.min, {SB.max.x, SB.max.y - 54}}, model, "depth_db", "DEPTH", d, accent,
            [](double v) { return fmt::format("{:.1f} dB", v); });
  res_cut_now(p, SB, cut, depth, accent);

  // The knob row: the stereo mode, DELTA, six knobs and the latency.
  const ui::Rect& B = va.row;
  const float cy = B.min.y + 8 + va.row_h / 2;
  static const std::vector<std::string> kModes = {"STEREO", "M/S", "MID", "SIDE"};
  const ui::Rect seg{{B.min.x + 10, cy - 10}, {B.min.x + 10 + (va.wide ? 220.0f : 160.0f), cy + 12}};
  space::expose_segments(ui, seg, "stereo", kModes.size());
  param::choice_param(host, ui, seg, "stereo", kModes, second);
  const ui::Rect tog{{seg.max.x + 8, cy - 10}, {seg.max.x + 8 + (va.wide ? 70.0f : 56.0f), cy + 12}};
  param::toggle_param(host, ui, tog, "delta", "DELTA", accent);
  const float frac = std::min((tog.max.x + 8 - B.min.x) / B.width(), 0.6f);
  const float first = B.min.x + B.width() * frac;
  const float step = B.width() * (1 - frac) / 6;
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"sharpness", "SHARPNESS"}, {"selectivity", "SELECTIVITY"}, {"attack_ms", "ATTACK"},
      {"release_ms", "RELEASE"},  {"mix", "MIX"},                 {"output_db", "OUTPUT"}};
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, second, param::Formatter{},
                    first + (float(i) + 0.5f) * step, cy + 2, va.row_h);
  widgets::caps(p, {B.min.x + 10, B.max.y - 10}, ui::Anchor::left_center(),
                res_latency_text((fx.project ? *fx.project : kNoProject).sample_rate),
                palette::kTextFaint);
}

template <class H>
void ResonancePanel::draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  resonance_panel(fx, ui, rect, call.model, call.meters, *this);
}

}  // namespace fx::vocal_rhythm
