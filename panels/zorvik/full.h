#pragma once
// The Zorvik full view: the whole synth in two bands of cards. Above, side by side: CONTROL
// (glide, the mod wheel, bend range, analog age, note priority, envelope trigger), the
// oscillators, MIXER (six level faders and the sub and noise choices), the filter in its full
// layout and OUTPUT (drive, level, the tape echo and spring with their knobs, and two live
// envelope meters). Below: the envelopes, the modulation card and the pattern view, or, while the
// pattern view is wide, the envelopes and the pattern view alone. Every edit is a parameter value
// sent through the panel host.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/param/drag_param.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/envelopes.h"
#include "panels/zorvik/filter.h"
#include "panels/zorvik/kit.h"
#include "panels/zorvik/modulation.h"
#include "panels/zorvik/oscillators.h"
#include "panels/zorvik/pattern.h"
#include "panels/zorvik/state.h"

namespace zorvik {

// ---- layout ----

// The upper band's five columns, from the body's top to y1.
struct FullUpper {
  float y1 = 0;
  ui::Rect control, oscillators, mixer, filter, output;
};
FullUpper full_upper(ui::Rect body, bool seq_wide);
// The lower band, from y1 + 8 to the body's bottom; no modulation card while the pattern view is
// wide.
struct FullLower {
  ui::Rect envelopes;
  std::optional<ui::Rect> modulation;
  ui::Rect pattern;
};
FullLower full_lower(ui::Rect body, float y1, bool seq_wide);

// ---- CONTROL ----

extern const std::array<std::string_view, 2> kGlideModes, kGlideCurves, kEnvTriggers;
extern const std::array<std::string_view, 3> kPriorities;

// The mod wheel strip's rectangle and the knob column of the card's content rectangle.
struct WheelLayout {
  ui::Rect strip;
  float xk = 0;  // the centre line of the BEND and AGE knobs
};
WheelLayout wheel_layout(ui::Rect content);
// The wheel's drag: the press value raised by -dy / hw (a quarter of that with Shift), held to 0..1.
double wheel_map(double start, float dy, float hw, bool fine);
// Ridge i (0..13) of the wheel at value v: its place 0..1 down the strip, rolling by one spacing
// for every third of the range, and its colour, brightest in the middle.
float ridge_place(double v, int i);
ui::Color ridge_colour(float place);
// The wheel strip: the well, its ridges, the level bar, the outline and the caption.
void wheel_draw(ui::Painter& p, ui::Rect strip, double v);

template <class Host>
void qw_controllers(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "CONTROL", kWheelCopper);
  const float m = (c.min.x + c.max.x) / 2, y = c.min.y + 77;
  rk(host, ui, model, "glide_ms", "GLIDE", kWheelCopper, {m, c.min.y + 30}, 46, 0.0f, false);
  rseg(host, ui, {{c.min.x, y}, {c.max.x, y + 20}}, model, "glide_mode", kGlideModes, kWheelCopper);
  rseg(host, ui, {{c.min.x, y + 24}, {c.max.x, y + 44}}, model, "glide_curve", kGlideCurves, kWheelCopper);

  const WheelLayout l = wheel_layout(c);
  ui.expose("modwheel", l.strip);
  const ui::Response resp = ui::sense(ui, l.strip, ui.make_id("qw_wheel", model.instance_id));
  const float hw = l.strip.height();
  const double v = param::drag_param(host, ui, resp, "modwheel", [hw](double start, float, float dy, bool fine) {
    return wheel_map(start, dy, hw, fine);
  });
  if (resp.double_clicked) rset(host, "modwheel", 0.0);
  wheel_draw(p, l.strip, v);
  ui::hover_text(ui, resp, "Mod wheel: scales every matrix row marked W (the played wheel adds to it)");

  const float y0 = l.strip.min.y;
  rk(host, ui, model, "bend_range", "BEND", kWheelCopper, {l.xk, y0 + 22}, 34, 0.0f, false);
  rk(host, ui, model, "age", "AGE", kWheelCopper, {l.xk, y0 + 84}, 34, 0.0f, false);
  rseg(host, ui, {{c.min.x, c.max.y - 44}, {c.max.x, c.max.y - 24}}, model, "priority", kPriorities, kWheelCopper);
  rseg(host, ui, {{c.min.x, c.max.y - 20}, c.max}, model, "env_trigger", kEnvTriggers, kWheelCopper);
}

// ---- MIXER ----

struct MixRow {
  std::string_view name, label;
  ui::Color colour;
};
extern const std::array<MixRow, 6> kMixRows;
extern const std::array<std::string_view, 2> kSubOctaves, kSubWaves, kNoiseTypes;

// The fader rows' height in the card's content rectangle.
float mix_row_height(ui::Rect content);
// A fader's drag: the press value raised by dx / W (a quarter of that with Shift), held to 0..1.
double fader_map(double start, float dx, float width, bool fine);
// The value text of a fader: its value in whole percent, "57".
std::string fader_text(double v);
// Fader row `row` over `band` (the row's full height): track, glow, fill and handle at value v.
void fader_draw(ui::Painter& p, ui::Rect band, const MixRow& row, double v, bool hot);

template <class Host>
void qw_mixer(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "MIXER", palette::kZorvikAmber);
  const float rh = mix_row_height(c), w = c.width();
  for (size_t i = 0; i < kMixRows.size(); ++i) {
    const MixRow& row = kMixRows[i];
    const dsp::ParamSpec* spec_row = spec(row.name);
    if (!spec_row) continue;  // the names are fixed; a test keeps them rows
    const float top = c.min.y + float(i) * rh, cy = top + rh / 2;
    widgets::caps(p, {c.min.x, cy - 8}, ui::Anchor::left_center(), row.label,
                  i + 1 == kMixRows.size() ? palette::kZorvikOrange : palette::kZorvikQuiet);
    const ui::Rect area{{c.min.x, top + 2}, {c.max.x, top + rh - 2}};
    ui.expose(row.name, area);
    const ui::Response resp = ui::sense(ui, area, ui.make_id("qw_mix", row.name));
    const double v = param::drag_param(host, ui, resp, row.name, [w](double start, float dx, float, bool fine) {
      return fader_map(start, dx, w, fine);
    });
    if (resp.double_clicked) rset(host, row.name, spec_row->def);
    const bool hot = resp.hovered || resp.dragged;
    fader_draw(p, {{c.min.x, top}, {c.max.x, top + rh}}, row, v, hot);
    widgets::num(p, {c.max.x, cy - 8}, ui::Anchor::right_center(), fader_text(v), 9.5f,
                 hot ? palette::kZorvikBright : palette::kZorvikDim);
    ui::hover_text(ui, resp, spec_row->help);
  }
  const float y = c.max.y - 40, half = (w - 4) / 2;
  rseg(host, ui, {{c.min.x, y}, {c.min.x + half, y + 18}}, model, "sub_octave", kSubOctaves, kWheelCopper);
  rseg(host, ui, {{c.min.x + half + 4, y}, {c.min.x + 2 * half + 4, y + 18}}, model, "sub_wave", kSubWaves, kWheelCopper);
  rseg(host, ui, {{c.min.x, y + 22}, {c.max.x, y + 40}}, model, "noise_type", kNoiseTypes, palette::kZorvikQuiet);
}

// ---- OUTPUT ----

// The two envelope meters in their well at the bottom of the card's content rectangle: AMP at
// the amp envelope's level, FILTER at the filter envelope's, each held to 0..1.
void envelope_meters(ui::Painter& p, ui::Rect content, float amp, float filter);

template <class Host>
void qw_output(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "OUTPUT", palette::kZorvikRed);
  const float m = (c.min.x + c.max.x) / 2;
  float y = c.min.y + 28;
  rk(host, ui, model, "out_drive", "DRIVE", palette::kZorvikRed, {m - 30, y}, 40, 0.0f, false);
  rk(host, ui, model, "level_db", "LEVEL", palette::kZorvikBright, {m + 30, y}, 40, 0.0f, false);
  y += 50;
  const float half = (c.width() - 6) / 2;
  rlamp(host, ui, {{c.min.x, y}, {c.min.x + half, y + 20}}, model, "delay_on", "TAPE", palette::kZorvikAmber);
  rlamp(host, ui, {{c.min.x + half + 6, y}, {c.min.x + 2 * half + 6, y + 20}}, model, "spring_on", "SPRING", kModPink);
  y += 46;
  const ui::Color echo = host.model("delay_on") > 0.5 ? palette::kZorvikAmber : palette::kZorvikDim;
  rk(host, ui, model, "delay_mix", "ECHO", echo, {m - 30, y}, 32, 0.0f, false);
  rk(host, ui, model, "delay_feedback", "REPEAT", echo, {m + 30, y}, 32, 0.0f, false);
  y += 56;
  if (y + 20 < c.max.y - 70) {
    const ui::Color spring = host.model("spring_on") > 0.5 ? kModPink : palette::kZorvikDim;
    rk(host, ui, model, "spring_mix", "SPRING", spring, {m - 30, y}, 32, 0.0f, false);
    rk(host, ui, model, "spring_decay", "LENGTH", spring, {m + 30, y}, 32, 0.0f, false);
  }
  envelope_meters(p, c, tap_level(tap, kEnvRows[1].word), tap_level(tap, kEnvRows[0].word));
}

// ---- the view ----

template <class Host>
void zorvik_full(Host& host, const ui::Ui& ui, ui::Rect body, const model::Plugin& model, ZorvikUi& st,
                 const dsp::tap::FxTap* tap, bool live) {
  // The pattern view, drawn last, may flip `seq_wide`: each band reads it before it is drawn, so
  // a flip shows from the next frame on.
  const FullUpper up = full_upper(body, st.seq_wide);
  qw_controllers(host, ui, up.control, model);
  qw_oscillators(host, ui, up.oscillators, model, tap, live);
  qw_mixer(host, ui, up.mixer, model);
  qw_filter(host, ui, up.filter, model, st, tap, live, true);
  qw_output(host, ui, up.output, model, tap);
  const FullLower low = full_lower(body, up.y1, st.seq_wide);
  qw_envelopes(host, ui, low.envelopes, model, tap);
  if (low.modulation) qw_modulation(host, ui, *low.modulation, model, tap);
  qw_pattern(host, ui, low.pattern, model, st, tap);
}

}  // namespace zorvik
