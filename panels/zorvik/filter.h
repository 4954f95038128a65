#pragma once
// The "LADDER FILTER" card: the magnitude response of the synth's ladder for the cutoff,
// resonance, slope and bass compensation in force, computed from the ladder's closed formula and
// kept in the panel state until one of them changes; the graph drags the cutoff across and the
// resonance up and down. While the synth is live the graph follows the engine's modulated cutoff
// and resonance and brightens with the filter envelope. Below the graph sit the filter's knobs and
// choices: four knobs and the slope in the compact layout, five knobs and a column with the slope,
// key tracking and bass compensation in the full one.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/text_layout.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/controls.h"
#include "panels/zorvik/kit.h"
#include "panels/zorvik/state.h"

namespace zorvik {

extern const std::array<std::string_view, 4> kSlopeLabels;     // "6" .. "24" dB per octave
extern const std::array<std::string_view, 4> kKeytrackLabels;  // "0", "⅓", "⅔", "1"

// Points of the response curve, at 20 x 1000^(i / 160) Hz.
inline constexpr size_t kFilterPoints = 161;
// The rate the response is computed at, whatever the device's rate.
inline constexpr double kFilterRate = 192000;

// Where the card's parts go in its content rectangle: the graph, and the line and column width
// of the controls below it.
struct FilterLayout {
  ui::Rect graph;
  float y = 0, w = 0;
};
FilterLayout filter_layout(ui::Rect content, bool full);

// The graph's axes: 20 Hz .. 20 kHz across (log), +24 dB at the top .. -48 dB at the bottom.
float filter_x(ui::Rect graph, double hz);
float filter_y(ui::Rect graph, double db);
// The ladder's level in dB at `hz` for the slope 0..3, the cutoff, the resonance 0..1 and the bass
// compensation, at the fixed rate.
double filter_db(int slope, double hz, double cutoff, double resonance, double comp);

// What the graph shows this frame: the cutoff approaching its target (the engine's while live) by
// 45% of the log distance per frame, and the resonance; the glow decays and, while live, jumps up
// to the filter envelope. Updates the panel state's shown cutoff and glow.
struct FilterShown {
  float cutoff = 0, resonance = 0;  // the cutoff held to 20..20000 Hz
};
FilterShown filter_shown(ZorvikUi& st, double cutoff, double resonance, const dsp::tap::FxTap* tap, bool live);

// The cached response for the key of these inputs, recomputed only when the key changes.
const FilterCurve& filter_curve(ZorvikUi& st, float cutoff, float resonance, int slope, float comp, ui::Rect graph);

// The graph: background, grid (labelled in the full layout), the curve's fill, glow and line, the
// live cutoff's line at `live_x` when given (all clipped inside the graph), then the border.
void filter_graph(ui::Painter& p, ui::Rect graph, const FilterCurve& curve, float glow, bool full,
                  std::optional<float> live_x);
// The cutoff dot on the response of the parameter values; larger and white when `hot`.
void filter_dot(ui::Painter& p, ui::Rect graph, double cutoff, double resonance, int slope, double comp, bool hot);

// The graph's drags: the cutoff by dx / width of its knob position, the resonance up by -dy /
// height; a quarter of the travel with Shift.
double filter_cutoff_map(const dsp::ParamSpec& row, double start, float dx, float width, bool fine);
double filter_resonance_map(double start, float dy, float height, bool fine);

// Resonance from which the ladder rings on its own.
inline constexpr double kSelfOscillating = 0.89;
// "res 40%  ·  24 dB", with "  ·  self-oscillating" from kSelfOscillating.
std::string filter_res_text(double resonance, size_t slope);
// The DRIVE label's colour: quiet text at drive 0 to the filter colour at 1.
ui::Color drive_colour(double drive);

// The compact slope button: the slope's dot and "{} dB"; answers its response.
ui::Response slope_button(const ui::Ui& ui, ui::Rect rect, ui::Id id, size_t slope);

template <class Host>
void qw_filter(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, ZorvikUi& st,
               const dsp::tap::FxTap* tap, bool live, bool full) {
  ui::Painter& p = ui.painter();
  const ui::Rect C = card(p, rect, "LADDER FILTER", palette::kZorvikOrange);
  const dsp::ParamSpec* rc = spec("cutoff");
  if (!rc) return;  // the names are fixed; a test keeps them rows
  const FilterLayout l = filter_layout(C, full);
  const ui::Rect& G = l.graph;

  // The graph is one widget driving two parameters, each with a gesture of its own; its menu is
  // the cutoff's.
  ui.expose("qw_graph", G);
  const ui::Response cut = ui::sense(ui, G, ui.make_id("qw_graph", model.instance_id));
  ui::Response res = cut;
  res.id = ui.make_id("qw_graph", model.instance_id, "resonance");
  res.secondary_clicked = false;
  const float gw = G.width(), gh = G.height();
  const double cut_shown = param::drag_param(host, ui, cut, "cutoff", [rc, gw](double start, float dx, float, bool fine) {
    return filter_cutoff_map(*rc, start, dx, gw, fine);
  });
  const double res_shown = param::drag_param(host, ui, res, "resonance", [gh](double start, float, float dy, bool fine) {
    return filter_resonance_map(start, dy, gh, fine);
  });

  const double cutoff = host.model("cutoff"), resonance = host.model("resonance"), comp = host.model("bass_comp");
  const size_t slope = std::min<size_t>(param::choice_index(host.model("slope")), 3);
  const FilterShown s = filter_shown(st, cutoff, resonance, tap, live);
  const FilterCurve& curve = filter_curve(st, s.cutoff, s.resonance, int(slope), float(comp), G);
  std::optional<float> live_x;
  if (live && std::fabs(double(s.cutoff) / cutoff - 1) > 0.02) live_x = filter_x(G, s.cutoff);
  filter_graph(p, G, curve, std::min(st.filter_glow, 1.0f), full, live_x);
  filter_dot(p, G, cutoff, resonance, int(slope), comp, cut.hovered || cut.dragged);
  ui::hover_text(ui, cut, "Drag across for cutoff, up and down for resonance \xC2\xB7 Shift for fine");

  widgets::num(p, {C.min.x + 10, C.min.y + 14}, ui::Anchor::left_center(), fmt_val(*rc, cut_shown), full ? 16.0f : 13.0f,
               palette::kZorvikBright);
  widgets::text(p, {C.min.x + 10, C.min.y + 14 + (full ? 18.0f : 15.0f)}, ui::Anchor::left_center(),
                filter_res_text(res_shown, slope), 10,
                res_shown >= kSelfOscillating ? palette::kZorvikAmber : palette::kZorvikQuiet);
  if (const double drive = host.model("drive"); drive > 0.02)
    widgets::caps(p, {C.max.x - 10, C.min.y + 14}, ui::Anchor::right_center(), fmt::format("DRIVE {:.0f}", drive * 100),
                  drive_colour(drive));

  const float y = l.y, w = l.w, x = C.min.x;
  if (!full) {
    rk(host, ui, model, "cutoff", "CUTOFF", palette::kZorvikOrange, {x + 0.5f * w, y}, 38, 0.0f, false);
    rk(host, ui, model, "resonance", "RES", palette::kZorvikOrange, {x + 1.5f * w, y}, 38, 0.0f, false);
    rk(host, ui, model, "env_amount", "ENV", palette::kZorvikOrange, {x + 2.5f * w, y}, 38, 0.0f, false);
    rk(host, ui, model, "drive", "DRIVE", palette::kZorvikOrange, {x + 3.5f * w, y}, 38, 0.0f, false);
    const ui::Rect column{{x + 4 * w + 4, y - 11}, {x + 5 * w, y + 11}};
    if (column.width() >= 110) {
      rseg(host, ui, column, model, "slope", kSlopeLabels, palette::kZorvikOrange);
    } else {
      ui.expose("slope", column);
      const ui::Response b = slope_button(ui, column, ui.make_id("qw_slope", model.instance_id), slope);
      if (b.clicked) rset(host, "slope", double((slope + 1) % 4));
      ui::hover_text(ui, b, "Filter slope: click for the next (6, 12, 18, 24 dB per octave)");
    }
    return;
  }
  // The five knobs share 0.68 of the card in equal slots. Where a slot is narrower than a knob,
  // the knobs shrink to the slot (less a small gap), and where the long captions would meet,
  // resonance and envelope amount take the short captions of the medium layout.
  const float big = std::min(54.0f, w - 4), small = std::min(40.0f, w - 4);
  const float dy = big == 54.0f && small == 40.0f ? 6.0f : (big - small) / 2;
  const ui::TextStyle caps_style{ui::Family::Ui, widgets::kCapsSize, 400, widgets::kCapsSpacing};
  const bool long_captions = ui::text_size(p.fonts(), caps_style, "RESONANCE").x / 2 +
                                 ui::text_size(p.fonts(), caps_style, "CUTOFF").x / 2 + 6 <=
                             w;
  rk(host, ui, model, "cutoff", "CUTOFF", palette::kZorvikOrange, {x + 0.5f * w, y}, big, float(norm(*rc, s.cutoff)), live);
  rk(host, ui, model, "resonance", long_captions ? "RESONANCE" : "RES", palette::kZorvikOrange, {x + 1.5f * w, y}, big,
     0.0f, false);
  rk(host, ui, model, "env_amount", long_captions ? "ENV AMT" : "ENV", palette::kZorvikLamp, {x + 2.5f * w, y + dy},
     small, 0.0f, false);
  rk(host, ui, model, "drive", "DRIVE", palette::kZorvikLamp, {x + 3.5f * w, y + dy}, small, 0.0f, false);
  rk(host, ui, model, "filter_velocity", "VEL", palette::kZorvikLamp, {x + 4.5f * w, y + dy}, small, 0.0f, false);
  const float x0 = x + 0.68f * C.width() + 8;
  widgets::caps(p, {x0, y - 30}, ui::Anchor::left_center(), "SLOPE dB/OCT", palette::kZorvikDim);
  rseg(host, ui, {{x0, y - 22}, {C.max.x, y - 2}}, model, "slope", kSlopeLabels, palette::kZorvikOrange);
  widgets::caps(p, {x0, y + 8}, ui::Anchor::left_center(), "KEY TRACK", palette::kZorvikDim);
  rseg(host, ui, {{x0, y + 16}, {C.max.x, y + 36}}, model, "keytrack", kKeytrackLabels, palette::kZorvikOrange);
  rlamp(host, ui, {{x0, y + 42}, {C.max.x, y + 62}}, model, "bass_comp", "KEEP BASS", palette::kZorvikAmber);
}

}  // namespace zorvik
