#pragma once
// The editors of the three LFO devices: the phaser ("phaser"), the flanger ("flanger") and the
// tremolo / auto-pan ("tremolo"). Each shows what its LFO does over two cycles (the notch sweep,
// the delay, the gain), left in its accent and right in the stereo right colour, with the live
// playhead, over the tempo-sync block and two rows of knobs; the flanger adds its through-zero
// switch, the tremolo its shape and mode selectors. They keep nothing between frames.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/space/kit.h"
#include "panels/fx/space/mod_kit.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"

namespace fx::space {

// The values each panel reads, in the order that forms its display's signature.
inline constexpr std::array<std::string_view, 8> kPhaserNames = {"stages", "rate_hz", "sync",   "depth",
                                                                 "feedback", "center_hz", "spread", "mix"};
inline constexpr std::array<std::string_view, 8> kFlangerNames = {"delay_ms", "rate_hz",      "sync",   "depth",
                                                                  "feedback", "through_zero", "spread", "mix"};
inline constexpr std::array<std::string_view, 7> kTremoloNames = {"rate_hz", "sync",      "depth", "shape",
                                                                  "phase",   "smooth_ms", "mix"};
using PhaserValues = std::array<double, 8>;
using FlangerValues = std::array<double, 8>;
using TremoloValues = std::array<double, 7>;

// The values of `names` as the host has them now.
template <class H, size_t N>
std::array<double, N> read_values(Fx<H>& fx, const std::array<std::string_view, N>& names) {
  std::array<double, N> v{};
  for (size_t i = 0; i < N; ++i) v[i] = fx.pv(names[i]);
  return v;
}

// The shapes: what the LFO does at phase t (cycles) on channel c (0 left, 1 right), the right
// channel moved on by the stereo offset. The phaser's notch frequency in Hz, the flanger's delay
// in ms (negative through zero: the delayed side leads), the tremolo's gain 0..1.
float phaser_shape(const PhaserValues& v, double t, int c);
float flanger_shape(const FlangerValues& v, double t, int c);
float tremolo_shape(const TremoloValues& v, double t, int c);

// The flanger's axis (0..m, or -m..m through zero, m = max(delay_ms, 0.5)) and its three ticks.
Axis flanger_axis(const FlangerValues& v);
std::array<double, 3> flanger_ticks(const FlangerValues& v);

// Tick and knob texts.
std::string hz_tick(double v);        // the frequency text
std::string delay_tick(double v);     // "0" near 0, else "{:.1} ms"
std::string gain_tick(double v);      // "{:.0} %" of v × 100
std::string stages_fmt(double v);     // whole stages, rounded half away from zero
std::string signed_pct(double v);     // "{:+.0} %" of v × 100
std::string smooth_fmt(double v);     // "{:.1} ms"

// The head's subtitle: the LFO's speed ("{:.2} Hz" free, else "{note} per {per}"); the phaser's
// adds " · N notch" or "notches" (N = trunc(stages) / 2, at least 1).
std::string speed_text(double rate_hz, double sync, std::string_view per);
std::string phaser_subtitle(const PhaserValues& v);
// The flanger's head title: "DELAY", or "DELAY · THROUGH ZERO" while through zero.
std::string_view flanger_title(const FlangerValues& v);

// The tremolo's mode tag: "AUTO-PAN" within a degree of 180, "STEREO TREMOLO" from 1 degree,
// else "TREMOLO"; its mode selector's segment (0 tremolo below 1 degree, 1 auto-pan within a
// degree of 180, 2 neither) and its shape index (trunc, held to 0..3).
std::string_view tremolo_tag(double phase);
size_t tremolo_mode(double phase);
size_t tremolo_kind(double shape);

// The head line over the display and the display's two-line bezel.
void lfo_head(ui::Painter& p, ui::Rect graph, std::string_view title, std::span<const Tag> tags,
              std::string_view subtitle);
// The flanger's dashed zero line across the plot's vertical middle.
void zero_line(ui::Painter& p, ui::Rect plot);

inline constexpr KnobDesc kPhaserRow1[] = {{"depth", "DEPTH", Taper::Linear, pct}, {"mix", "MIX", Taper::Linear, pct}};
inline constexpr KnobDesc kPhaserRow2[] = {{"stages", "STAGES", Taper::Linear, stages_fmt},
                                           {"feedback", "RESONANCE", Taper::Linear, signed_pct},
                                           {"center_hz", "CENTER", Taper::Log, hz},
                                           {"spread", "STEREO", Taper::Linear, deg}};
inline constexpr KnobDesc kFlangerRow1[] = {{"depth", "DEPTH", Taper::Linear, pct},
                                            {"feedback", "FEEDBACK", Taper::Linear, signed_pct},
                                            {"mix", "MIX", Taper::Linear, pct}};
inline constexpr KnobDesc kFlangerRow2[] = {{"delay_ms", "DELAY", Taper::Log, ms},
                                            {"spread", "STEREO", Taper::Linear, deg}};
inline constexpr KnobDesc kTremoloRow1[] = {{"depth", "DEPTH", Taper::Linear, pct}, {"mix", "MIX", Taper::Linear, pct}};
inline constexpr KnobDesc kTremoloRow2[] = {{"phase", "STEREO PHASE", Taper::Linear, deg},
                                            {"smooth_ms", "SMOOTHING", Taper::Linear, smooth_fmt}};
inline constexpr double kGainTicks[] = {0.25, 0.5, 0.75, 1.0};
inline constexpr double kHzTicks[] = {100, 1000, 10000};
inline constexpr std::string_view kTremoloShapes[] = {"Sine", "Triangle", "Square", "Saw"};
inline constexpr std::string_view kTremoloModes[] = {"Tremolo (both sides)", "Auto-pan (side to side)"};

template <class H>
void phaser_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kPhaserAccent);
  const PhaserValues v = read_values(fx, kPhaserNames);
  const SpaceAreas a = lay(p, rect);
  const LfoView view{{50.0, 16000.0, true}, v, kHzTicks, hz_tick, View::Phaser};
  lfo_display(p, view, fx.live, tap, a.graph, model.instance_id, accent,
              [&](double t, int c) { return phaser_shape(v, t, c); });
  const Tag tags[] = {{"LEFT", accent}, {"RIGHT", palette::kRight}};
  lfo_head(p, a.graph, "SWEEP", tags, phaser_subtitle(v));
  mod_controls(fx, ui, a, model, accent, kModNotes, kPhaserRow1, kPhaserRow2, 0.0f);
}

template <class H>
void flanger_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kFlangerAccent);
  const FlangerValues v = read_values(fx, kFlangerNames);
  const bool tz = v[5] > 0.5;
  const SpaceAreas a = lay(p, rect);
  const std::array<double, 3> ticks = flanger_ticks(v);
  const LfoView view{flanger_axis(v), v, ticks, delay_tick, View::Flanger};
  const ui::Rect plot = lfo_display(p, view, fx.live, tap, a.graph, model.instance_id, accent,
                                    [&](double t, int c) { return flanger_shape(v, t, c); });
  if (tz) zero_line(p, plot);
  const Tag tags[] = {{"LEFT", accent}, {"RIGHT", palette::kRight}};
  lfo_head(p, a.graph, flanger_title(v), tags, speed_text(v[1], v[2], "sweep"));
  const ui::Rect l = mod_controls(fx, ui, a, model, accent, kModNotes, kFlangerRow1, kFlangerRow2, 0.4f);

  // The through-zero switch, captioned MODE.
  const float w = std::min(l.max.x - l.min.x, 150.0f);
  const float x = (l.min.x + l.max.x) / 2.0f, y = l.min.y + a.knob2 / 2.0f;
  param::toggle_param(fx.host, ui, {{x - w / 2.0f, y - 11.0f}, {x + w / 2.0f, y + 11.0f}}, "through_zero",
                      "Through zero", accent);
  widgets::caps(p, {x, y + 21.0f}, ui::Anchor::center(), "MODE", palette::kTextDim);
}

template <class H>
void tremolo_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kTremoloAccent);
  const TremoloValues v = read_values(fx, kTremoloNames);
  const SpaceAreas a = lay(p, rect);
  const LfoView view{{0.0, 1.05, false}, v, kGainTicks, gain_tick, View::Tremolo};
  lfo_display(p, view, fx.live, tap, a.graph, model.instance_id, accent,
              [&](double t, int c) { return tremolo_shape(v, t, c); });
  const Tag tags[] = {{tremolo_tag(v[4]), accent}, {"LEFT", accent}, {"RIGHT", palette::kRight}};
  lfo_head(p, a.graph, "LEVEL", tags, speed_text(v[0], v[1], "cycle"));
  const ui::Rect l = mod_controls(fx, ui, a, model, accent, kTremoloNotes, kTremoloRow1, kTremoloRow2, 0.58f);

  // The shape and mode selectors, one above the other.
  const std::string_view inst = model.instance_id;
  const float h = std::min((l.max.y - l.min.y - 6.0f) / 2.0f, 20.0f);
  const ui::Rect shapes{{l.min.x, l.min.y}, {l.max.x, l.min.y + h}};
  const ui::Rect modes{{l.min.x, l.min.y + h + 5.0f}, {l.max.x, l.min.y + 2.0f * h + 5.0f}};
  expose_segments(ui, shapes, "trem_shape", std::size(kTremoloShapes));
  if (std::optional<size_t> pick =
          kit::segmented(ui, shapes, std::tuple("trem_shape", inst), kTremoloShapes, tremolo_kind(v[3]), accent)) {
    nlohmann::json edit = nlohmann::json::object();
    edit["shape"] = double(*pick);
    fx.fx_send(edit);
  }
  expose_segments(ui, modes, "trem_mode", std::size(kTremoloModes));
  if (std::optional<size_t> pick =
          kit::segmented(ui, modes, std::tuple("trem_mode", inst), kTremoloModes, tremolo_mode(v[4]), accent)) {
    nlohmann::json edit = nlohmann::json::object();
    edit["phase"] = *pick == 0 ? 0.0 : 180.0;
    fx.fx_send(edit);
  }
}

// The panels' states: none.
struct PhaserPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    phaser_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};
struct FlangerPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    flanger_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};
struct TremoloPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    tremolo_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::space
