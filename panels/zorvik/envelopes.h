#pragma once
// The "ENVELOPES" card: the filter envelope above the amplifier envelope, each drawn as its curve
// over a cube-root time axis (short times get most of the room) with three handles that drag the
// attack, the decay with the sustain level, and the release; a column of the four values, the
// LOOP lamp where the row has the height, and a tick at the left edge riding on the envelope's
// live output. Every edit is a parameter value sent through the panel host.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/param/drag_param.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"

namespace zorvik {

// One envelope row: its parameters, label, colour and the tap word of its live level.
struct EnvRow {
  std::string_view prefix, label;
  ui::Color colour;
  int word;
  std::string_view attack, decay, sustain, release, loop;
};
extern const std::array<EnvRow, 2> kEnvRows;

// Points of a row's curve: the start, 16 attack, 20 decay, the sustain's end, 20 release.
inline constexpr size_t kEnvPoints = 58;
// Width in time units of the fixed sustain segment.
inline constexpr float kSustainUnits = 0.35f;

// The width in time units of t milliseconds: cbrt(t / 10000), 10 s being one unit.
double env_units(double ms);

// Where row i of two goes in the card's content rectangle.
struct EnvLayout {
  float top = 0, bottom = 0;
  ui::Rect box;                       // the graph's well
  float x0 = 0, W = 0;                // the plot's left edge and width
  float ytop = 0, ybot = 0, H = 0;    // the y of level 1 and level 0, and their distance
};
EnvLayout env_layout(ui::Rect content, size_t i);

// A row's curve for attack, decay and release in milliseconds and the sustain level, with the
// points of its three handles and its width U in time units.
struct EnvCurve {
  std::array<ui::Vec2, kEnvPoints> points;
  std::array<ui::Vec2, 3> handles;
  float units = 0;
};
EnvCurve env_curve(const EnvLayout& l, double attack, double decay, double sustain, double release);

// The drag of a time handle: the press time's position in units moved by dx / W of the curve's
// width `units` (a quarter with Shift), held to 0..1 units, as milliseconds.
double env_time_map(double start, float dx, float W, float units, bool fine);
// The drag of the sustain: the press level raised by -dy / H (a quarter with Shift), held to 0..1.
double env_sustain_map(double start, float dy, float H, bool fine);
// The fill's top opacity for a live level: 0.22 at rest, brightening by 0.3 per unit of level.
float env_fill_opacity(float level);
// Meter word `word` of the tap as a level; 0 without a tap or for a value that is not a number.
float tap_level(const dsp::tap::FxTap* tap, int word);

// The hover text of a handle: the help of its time row, and of the sustain row when it drags one.
std::string env_handle_hover(const dsp::ParamSpec& time, const dsp::ParamSpec* sustain);

// One envelope row in the rectangle of row `i` of the card's content.
template <class Host>
void qw_env(Host& host, const ui::Ui& ui, ui::Rect content, const model::Plugin& model, const EnvRow& row, size_t i,
            float level) {
  const dsp::ParamSpec* ra = spec(row.attack);
  const dsp::ParamSpec* rd = spec(row.decay);
  const dsp::ParamSpec* rs = spec(row.sustain);
  const dsp::ParamSpec* rr = spec(row.release);
  if (!ra || !rd || !rs || !rr) return;  // the names are fixed; a test keeps them rows
  ui::Painter& p = ui.painter();
  const EnvLayout l = env_layout(content, i);
  const double A = host.model(row.attack), D = host.model(row.decay), S = host.model(row.sustain),
               R = host.model(row.release);
  const EnvCurve c = env_curve(l, A, D, S, R);

  p.rect_filled(l.box, 5, palette::kZorvikWell);
  widgets::caps(p, {l.x0, l.top + 9}, ui::Anchor::left_center(), row.label, palette::kZorvikQuiet);

  std::array<ui::Vec2, kEnvPoints> base;
  for (size_t k = 0; k < kEnvPoints; ++k) base[k] = {c.points[k].x, l.ybot};
  p.strip(c.points, base, alpha(row.colour, env_fill_opacity(level)), at_opacity(row.colour, 5));
  p.polyline(c.points, false, row.colour, 1.8f);
  if (level > 0.001f) p.line({content.min.x + 2, l.ybot - l.H * level}, {content.min.x + 6, l.ybot - l.H * level}, row.colour, 3);

  // The handles. A time handle's map keeps the curve's width of the press: the width now minus
  // the dragged segment's width now plus its width at the press.
  const std::array<std::string_view, 3> times{row.attack, row.decay, row.release};
  const std::array<const dsp::ParamSpec*, 3> time_rows{ra, rd, rr};
  const std::array<double, 3> now{A, D, R};
  for (size_t h = 0; h < 3; ++h) {
    const ui::Vec2 at = c.handles[h];
    const ui::Rect area = ui::Rect::centred(at, 18);
    ui.expose(times[h], area);
    const ui::Response resp = ui::sense(ui, area, ui.make_id("qw_envh", row.prefix, h));
    const float rest = c.units - float(env_units(now[h])), W = l.W;
    const double shown = param::drag_param(host, ui, resp, times[h], [rest, W](double start, float dx, float, bool fine) {
      return env_time_map(start, dx, W, rest + float(env_units(start)), fine);
    });
    if (h == 1) {
      // The sustain rides on the same pointer movement as a second parameter with its own
      // gesture; the handle's menu is the decay's.
      ui::Response level_resp = resp;
      level_resp.id = ui.make_id("qw_envh", row.prefix, h, "sustain");
      level_resp.secondary_clicked = false;
      const float H = l.H;
      ui.expose(row.sustain, area);
      param::drag_param(host, ui, level_resp, row.sustain, [H](double start, float, float dy, bool fine) {
        return env_sustain_map(start, dy, H, fine);
      });
    }
    if (resp.double_clicked) rset(host, times[h], time_rows[h]->def);

    const bool hot = resp.hovered || resp.dragged;
    p.circle_filled(at, hot ? 6.5f : 4.5f, hot ? palette::kWhite : row.colour);
    p.circle(at, hot ? 6.5f : 4.5f, palette::kZorvikOutline, 1.0f);
    if (hot) {
      widgets::text(p, {at.x, at.y - 12}, ui::Anchor::center(), fmt_val(*time_rows[h], shown), 9.5f,
                    palette::kZorvikBright);
      ui::hover_text(ui, resp, env_handle_hover(*time_rows[h], h == 1 ? rs : nullptr));
    }
  }

  const float tx = content.max.x - 64;
  widgets::text(p, {tx, l.top + 8}, ui::Anchor::left_center(), "A " + fmt_val(*ra, A), 9.5f, palette::kZorvikQuiet);
  widgets::text(p, {tx, l.top + 21}, ui::Anchor::left_center(), "D " + fmt_val(*rd, D), 9.5f, palette::kZorvikQuiet);
  widgets::text(p, {tx, l.top + 34}, ui::Anchor::left_center(), fmt::format("S {:.0f}%", S * 100), 9.5f,
                palette::kZorvikQuiet);
  widgets::text(p, {tx, l.top + 47}, ui::Anchor::left_center(), "R " + fmt_val(*rr, R), 9.5f, palette::kZorvikQuiet);
  if (l.top + 80 < l.bottom) rlamp(host, ui, {{tx, l.top + 60}, {content.max.x, l.top + 78}}, model, row.loop, "LOOP", row.colour);

  p.rect(l.box, 5, palette::kZorvikBorder, 1.0f);
}

// The card: both rows, each with its live level from the tap (none without one).
template <class Host>
void qw_envelopes(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  const ui::Rect c = card(ui.painter(), rect, "ENVELOPES", palette::kZorvikAmber);
  for (size_t i = 0; i < kEnvRows.size(); ++i) qw_env(host, ui, c, model, kEnvRows[i], i, tap_level(tap, kEnvRows[i].word));
}

}  // namespace zorvik
