#pragma once
// The editor of the vocal rider "rider": in the view, the level plot (the input and the ridden
// output over the last seconds on a -66..0 dB scale, the gate shade below the gate level, and the
// TARGET and GATE levels as lines dragged up and down) above the ride lane (the ride gain around
// its zero line, with the range's scale); in the side box the large TARGET LEVEL knob, whether it
// rides or holds, the ride now with its centre-zero meter and a link to the guide on writing the
// rides; in the knob row IGNORE LOWS and four knobs. The three histories live in the vocal kit's
// scratch and the point lists in the panel's state, so that a steady frame reuses them.
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/vocal_rhythm/rider.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/vocal_rhythm/hero_knob.h"
#include "panels/fx/vocal_rhythm/kit.h"
#include "panels/host/open_url.h"
#include "panels/kitx/graph.h"
#include "panels/kitx/meters.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/cursor.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"

namespace fx::vocal_rhythm {

// The side box's width (0.72 of it below the wide width).
inline constexpr float kRiderSide = 170.0f;
// The level plot's scale: from this level (its bottom) up to 0 dB.
inline constexpr float kRiderFloorDb = -66.0f;
// Ranges at or below this ride nothing: the lane and the meter stand at their centre.
inline constexpr float kNoRide = 0.01f;
// The page the side box's link opens: the guide to writing the rides into the track's volume
// automation, which the workstation does. A fixed address of the product's own documentation,
// never taken from a state, a preset or a parameter.
inline constexpr std::string_view kRiderGuideUrl = "https://kestrune.invalid/docs/vocal-rider#write-rides";
inline constexpr std::string_view kRiderGuideCaption = "WRITE RIDES";
inline constexpr std::string_view kRiderGuideHover =
    "Writing the rides into the track's volume automation is done in Kestrune: opens its guide to the vocal "
    "rider in your browser. Changes nothing here.";

// The view's parts: the level plot L above the ride lane R (its top t, its height h, at least
// 40 and 0.34 of the view below its head strip).
struct RiderAreas {
  ui::Rect view, L, R;
  float t = 0, h = 0;
};
RiderAreas rider_areas(ui::Rect view);

// The level plot's y of a level in dB, held to the plot.
float rider_level_y(ui::Rect L, double db);
// A level line dragged `dy` points down from a press at `start` dB (a quarter with `fine`).
double rider_line_drag(double start, float dy, bool fine, float plot_h);
// The ride lane's y of a gain: ±`range` at 0.40 of the lane's height from its centre, held
// within 0.46 of it; every gain at the centre for a range that rides nothing.
float rider_ride_y(const RiderAreas& a, float range, float gain);

// The texts: a scale line's label ("0", "+6", "-4.5"), a level line's caption ("TARGET -18 DB"),
// the ride now ("+1.2 dB", "0.0 dB" below 0.05 dB either way).
std::string rider_scale_label(float v);
std::string rider_line_caption(std::string_view caption, double db);
std::string rider_ride_text(float ride);
// The status: "HOLDING · NO VOICE" (just "HOLDING" where that does not fit in `room` points, as
// `width` measures a caption), else "RIDING".
template <class Width>
std::string_view rider_status(bool holding, float room, Width&& width) {
  if (!holding) return "RIDING";
  constexpr std::string_view kFull = "HOLDING \u00b7 NO VOICE";
  return width(kFull) <= room ? kFull : std::string_view("HOLDING");
}

// What the tap says now: the ride in dB and whether it holds (no voice); with no tap or while
// not live, no ride and holding.
struct RiderNow {
  float ride = 0;
  bool holding = true;
};
RiderNow rider_now(const dsp::tap::FxTap* tap, bool live);

// The vocal rider panel's state: the point lists of the traces and the ride band, reused every
// frame.
struct RiderPanel {
  std::vector<ui::Vec2> in, out, ride, zero, base;

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call);
};

// The histories of the three rings (n values each) into the scratch; empty vectors of n zeros
// without a tap or with fewer than three rings.
void rider_histories(const dsp::tap::FxTap* tap, size_t n, Scratch& s);
// The level plot's grid and gate shade.
void rider_level_plot(ui::Painter& p, const RiderAreas& a, double gate_db);
// The input trace with its fill and the output trace from the scratch's first two vectors.
void rider_traces(ui::Painter& p, const RiderAreas& a, const Scratch& s, RiderPanel& st);
// The ride band between the ride (the scratch's third vector) and the lane's zero line, and its
// line.
void rider_ride(ui::Painter& p, const RiderAreas& a, float range, const Scratch& s, ui::Color ride, RiderPanel& st);
// The lane's scale lines with their labels, and its name.
void rider_scale(ui::Painter& p, const RiderAreas& a, float range, ui::Color ride);

// A level line of the plot for `name` at its level, dragged up and down under ("rline", instance
// id, name): solid `width` points in `color`, or dashed 4 on 3 off; 2 points white while hovered
// or dragged, with the vertical-resize cursor. Its caption above it at the left.
template <class H>
void rider_line(Fx<H>& fx, const ui::Ui& ui, const model::Plugin& model, const RiderAreas& a, std::string_view name,
                std::string_view caption, ui::Color color, float width, bool dashed) {
  ui::Painter& p = ui.painter();
  const double v = fx.pv(name);
  const float y = rider_level_y(a.L, v);
  const ui::Rect clip = a.view.inset(1);
  const ui::Rect strip{{std::max(a.L.min.x, clip.min.x), std::max(y - 6, clip.min.y)},
                       {std::min(a.L.max.x, clip.max.x), std::min(y + 6, clip.max.y)}};
  ui.expose(fmt::format("rline.{}", name), strip);
  const ui::Response resp = ui::sense(ui, strip, ui.make_id("rline", std::string_view(model.instance_id), name));
  const float plot_h = a.L.height();
  param::drag_param(fx.host, ui, resp, name, [plot_h](double start, float, float dy, bool fine) {
    return rider_line_drag(start, dy, fine, plot_h);
  });
  const bool hot = resp.hovered || resp.dragged;
  if (hot) ui::set_cursor(ui::Cursor::ResizeV);
  const ui::Vec2 ends[2] = {{a.L.min.x, y}, {a.L.max.x, y}};
  const ui::Color c = hot ? palette::kWhite : color;
  const float w = hot ? 2.0f : width;
  if (dashed) kitx::dashed(p, ends, kitx::Stroke{w, c}, 4, 3);
  else p.line(ends[0], ends[1], c, w);
  widgets::caps(p, {a.L.min.x + 8, y - 8}, ui::Anchor::left_center(), rider_line_caption(caption, v), color);
  if (auto row = fx.host.spec(name))
    ui::hover_text(ui, resp, fmt::format("{}\nDrag up/down \xC2\xB7 Shift for fine", row->help));
}

template <class H>
void rider_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap,
                 RiderPanel& st) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kAccent);
  const ui::Color ride_c = inline_panel::accent(model, palette::kRide);
  const VocalAreas va = layout(p, rect, kRiderSide);
  const RiderAreas a = rider_areas(va.view);
  const float range = float(fx.pv("range_db"));
  const bool traced = tap && tap->rings.size() >= 3;

  display_open(p, a.view);
  p.line({a.view.min.x, a.t - 0.5f}, {a.view.max.x, a.t - 0.5f}, palette::kLine, 1);
  {
    ScratchLease s(ui, scratch_id(ui, "rider_scr", model.instance_id));
    rider_histories(traced ? tap : nullptr, va.wide ? 480 : 300, *s);
    rider_level_plot(p, a, fx.pv("gate_db"));
    if (traced) {
      rider_traces(p, a, *s, st);
      rider_ride(p, a, range, *s, ride_c, st);
    }
  }
  rider_scale(p, a, range, ride_c);
  rider_line(fx, ui, model, a, "target_db", "TARGET", accent, 1.6f, false);
  rider_line(fx, ui, model, a, "gate_db", "GATE", palette::kTextFaint, 1.0f, true);
  title_key(p, a.view, "LEVEL \u00b7 RIDE", "LEVEL",
            {{"IN", palette::kTraceIn}, {"OUT", palette::kRight}, {"RIDE", ride_c}});
  display_close(p, a.view);

  // The side box: the target knob, the status and the ride now with its meter, the guide's link.
  const RiderNow now = rider_now(tap, fx.live);
  const ui::Rect& S = va.side;
  const float d = std::max(std::min(va.knob, (S.max.y - 62 - S.min.y) - 60), 36.0f);
  hero_knob(fx, ui, {S.min, {S.max.x, S.max.y - 62}}, model, "target_db", "TARGET LEVEL", d, accent,
            [](double v) { return fmt::format("{:.0f} dB", v); });
  const ui::Rect ride_text = widgets::num(p, {S.max.x - 12, S.max.y - 50}, ui::Anchor::right_center(),
                                          rider_ride_text(now.ride), 11,
                                          std::fabs(now.ride) > 0.05f ? ride_c : palette::kTextDim);
  widgets::caps(p, {S.min.x + 12, S.max.y - 50}, ui::Anchor::left_center(),
                rider_status(fx.live && now.holding, ride_text.min.x - 8 - (S.min.x + 12),
                             [&p](std::string_view t) { return caps_width(p, t); }),
                palette::kTextFaint);
  kitx::bipolar_meter(p, {{S.min.x + 12, S.max.y - 38}, {S.max.x - 12, S.max.y - 28}}, ride_c, ride_c,
                      range > kNoRide ? now.ride / range : 0.0f);
  {
    const ui::Rect box{{S.min.x + 12, S.max.y - 26}, {S.max.x - 12, S.max.y - 6}};
    ui.expose("rider_write", box);
    const ui::Response resp = ui::sense(ui, box, ui.make_id("rider_write", std::string_view(model.instance_id)), ui::Focus::Take);
    wx::tbtn_at(ui, box, resp, kRiderGuideCaption, false, accent);
    if (resp.hovered) ui::set_cursor(ui::Cursor::PointingHand);
    ui::hover_text(ui, resp, kRiderGuideHover);
    if (resp.clicked) host::open_url(kRiderGuideUrl);
  }

  // The knob row: IGNORE LOWS, then RANGE, SPEED, GATE and OUTPUT.
  const ui::Rect& B = va.row;
  const float cy = B.min.y + 8 + va.row_h / 2;
  const float w = va.wide ? 110.0f : 86.0f;
  param::toggle_param(host, ui, {{B.min.x + 10, cy - 10}, {B.min.x + 10 + w, cy + 12}}, "voice_only", "IGNORE LOWS",
                      accent);
  const float frac = std::clamp((w + 18) / B.width(), 0.26f, 0.5f);
  const float first = B.min.x + B.width() * frac;
  const float step = B.width() * (1 - frac) / 4;
  static constexpr std::pair<std::string_view, std::string_view> kKnobs[] = {
      {"range_db", "RANGE"}, {"speed_ms", "SPEED"}, {"gate_db", "GATE"}, {"output_db", "OUTPUT"}};
  for (size_t i = 0; i < std::size(kKnobs); ++i)
    param::knob_fmt(host, ui, kKnobs[i].first, kKnobs[i].second, accent, param::Formatter{},
                    first + (float(i) + 0.5f) * step, cy + 2, va.row_h);
  widgets::caps(p, {B.min.x + 10, B.max.y - 10}, ui::Anchor::left_center(), "NO LATENCY", palette::kTextFaint);
}

template <class H>
void RiderPanel::draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  rider_panel(fx, ui, rect, call.model, call.meters.tap.get(), *this);
}

}  // namespace fx::vocal_rhythm
