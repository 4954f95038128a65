#pragma once
// The "OSCILLATORS" card: one row per oscillator with a picture of its wave that is also its wave
// selector (click for the next wave, right-click for the previous), its footage, semitone and fine
// tuning, and its extras: shape for oscillators 1 and 2, hard sync for oscillator 2, low-frequency
// mode and key tracking for oscillator 3. While the synth is live and a key is held, the waves of
// the sounding oscillators glow and oscillators 1 and 2 name the note their pitch track plays.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/kitx/meters.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"

namespace zorvik {

// The wave descriptor `wave_line` draws for a wave index (rounded, a negative value reads 0) and
// a shape: the triangle, sharktooth and saw, the three pulses whose width follows the shape, and
// the variable wave that blends triangle to saw to pulse as the shape rises.
Wave wave_desc(double wave, double shape);

// One oscillator row's parameters, colour and layout numbers.
struct OscRow {
  std::string_view wave, shape, octave, semi, fine, level;
  ui::Color colour;
  size_t waves;   // waves the picture cycles through
  float columns;  // the knob row's width in columns
};
extern const std::array<OscRow, 3> kOscRows;
// The footage labels of `osc{n}_octave` 0 .. 4.
extern const std::array<std::string_view, 5> kFootage;

// Where a row goes in the card's content rectangle: row i of three, its picture and the line
// and size of its knobs.
struct OscLayout {
  float top = 0, h = 0;  // the row's top and content height
  ui::Rect picture;
  float x0 = 0, cw = 0;  // the controls' left edge and knob column width
  float knob = 0, y = 0;  // knob size and the knobs' centre line
};
OscLayout osc_layout(ui::Rect content, size_t i);

// The hover text of a wave picture.
std::string wave_hover(size_t row, size_t wave);

template <class Host>
void qw_oscillators(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                    const dsp::tap::FxTap* tap, bool live) {
  ui::Painter& p = ui.painter();
  const ui::Rect c = card(p, rect, "OSCILLATORS", palette::kZorvikLamp);
  const bool held = live && tap && tap->load(8) > 0.5f;
  for (size_t i = 0; i < kOscRows.size(); ++i) {
    const OscRow& o = kOscRows[i];
    const OscLayout l = osc_layout(c, i);
    const ui::Rect& box = l.picture;
    p.rect_filled(box, 5, palette::kZorvikWell);
    p.line({box.min.x + 4, l.top + l.h / 2}, {box.max.x - 4, l.top + l.h / 2}, ui::Color::rgb(29, 23, 20), 1.0f);

    const size_t w = param::choice_index(host.model(o.wave));
    const double level = host.model(o.level);
    const bool glow = held && level > 0;
    wave_line(p, {{box.min.x + 6, l.top + 4}, {box.max.x - 6, l.top + l.h - 4}}, wave_desc(double(w), host.model(o.shape)),
              level > 0 ? o.colour : mix(o.colour, palette::kZorvikGround, 0.6f), glow);
    widgets::caps(p, {box.min.x + 6, l.top + 9}, ui::Anchor::left_center(), std::string_view("123").substr(i, 1),
                  mix(o.colour, palette::kZorvikBright, 0.3f));
    if (i < 2 && glow) {
      const float pitch = tap->load(9 + int(i));
      widgets::num(p, {box.max.x - 5, l.top + l.h - 8}, ui::Anchor::right_center(),
                   kitx::note_of(440.0 * std::pow(2.0, (double(pitch) - 69) / 12)), 9, palette::kZorvikQuiet);
    }
    p.rect(box, 5, palette::kZorvikBorder, 1.0f);

    ui.expose(o.wave, box);
    const ui::Response r = ui::sense(ui, box, ui.make_id("qw_wave", i), ui::Focus::Take);
    if (r.clicked) rset(host, o.wave, double((w + 1) % o.waves));
    if (r.secondary_clicked) rset(host, o.wave, double((w + o.waves - 1) % o.waves));
    ui::hover_text(ui, r, wave_hover(i, w));

    rseg(host, ui, {{l.x0, l.top}, {c.max.x, l.top + 19}}, model, o.octave, kFootage, o.colour);
    rk(host, ui, model, o.semi, "SEMI", o.colour, {l.x0 + 0.5f * l.cw, l.y}, l.knob, 0.0f, false);
    rk(host, ui, model, o.fine, "FINE", o.colour, {l.x0 + 1.5f * l.cw, l.y}, l.knob, 0.0f, false);
    if (i < 2) rk(host, ui, model, o.shape, "SHAPE", o.colour, {l.x0 + 2.5f * l.cw, l.y}, l.knob, 0.0f, false);
    if (i == 1)
      rlamp(host, ui, {{l.x0 + 3 * l.cw + 2, l.y - 10}, {c.max.x, l.y + 10}}, model, "osc2_sync", "SYNC", o.colour);
    if (i == 2) {
      rlamp(host, ui, {{l.x0 + 2 * l.cw + 2, l.y - 22}, {c.max.x, l.y - 2}}, model, "osc3_lfo", "LO", o.colour);
      rlamp(host, ui, {{l.x0 + 2 * l.cw + 2, l.y + 2}, {c.max.x, l.y + 22}}, model, "osc3_keytrack", "KBD", o.colour);
    }
  }
}

}  // namespace zorvik
