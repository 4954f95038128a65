#pragma once
// The editor of the device "delay": where one click's echoes fall on a bar ruler at the song's
// tempo (the echo view, kept in the view cache), the style and head selectors, the ducking over
// the echoes and the level meters while live, the heading with the echo time and the decay, the
// tempo-sync block with TIME, FEEDBACK and MIX and a row of seven tone and character knobs. It
// keeps nothing between frames.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/echo/echo.h"
#include "engine/dsp/params.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/space/echo_view.h"
#include "panels/fx/space/kit.h"
#include "panels/fx/space/mod_kit.h"
#include "panels/kit/choice.h"
#include "panels/kitx/meters.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"

namespace fx::space {

// The tempo the time panels count in: the project's at the position, at least 20 BPM; a tempo
// that is not a number counts as 120.
double panel_bpm(const model::Project* project, double position);

// The style selector's labels ("Space" under 380 points, else "Space echo") and the option it
// shows: "Ping-pong" (4) for the digital style with ping-pong on, else the style.
std::array<std::string_view, 5> echo_style_labels(float width);
size_t echo_style_shown(double style, double ping_pong);
// The room the selector leaves at its right for the style's own control: 84 points for tape and
// analog (the bounce toggle), min(0.34 width, 230) for space echo (the heads), else none.
float echo_side_room(size_t style, float width);
inline constexpr std::string_view kEchoHeads[] = {"1", "2", "3", "1+2", "2+3", "1+3", "1+2+3"};

// The heading's tag: "{note} · {ms} ms" synced, else "{ms} ms · ≈ {nearest note}".
std::string echo_tag(double sync, double rep, double beat);
// The heading's note: "{bpm} BPM · -60 dB after {:.1} s" (the echo time itself when the feedback
// is at most 0.001 or not a number).
std::string echo_note(double bpm, double rep, double feedback);
// "ducking -{:.0} dB".
std::string ducking_note(float reduction_db);
// A level meter's level in dB: the loudest of the newest 4 values of the ring (at least 1e-7).
float ring_level_db(const dsp::tap::TapRing* ring);
// A 6-point level bar over the backing, filled from the bottom to level / 60 + 1 of its height.
void level_bar(ui::Painter& p, ui::Rect r, float level_db, ui::Color fill);
// The bar ruler under the echo view: a label per beat up to 4 bars, else per bar.
void bar_ruler(ui::Painter& p, ui::Rect view, float y, double beat, double span, int bars);

inline constexpr KnobDesc kEchoRow1[] = {{"feedback", "FEEDBACK", Taper::Linear, feedback_fmt},
                                         {"mix", "MIX", Taper::Linear, pct}};
inline constexpr KnobDesc kEchoRow2[] = {
    {"low_cut", "LOW CUT", Taper::Log, hz},         {"high_cut", "HIGH CUT", Taper::Log, hz},
    {"feel", "FEEL", Taper::Linear, feel_fmt},       {"saturation", "DRIVE", Taper::Linear, pct},
    {"wobble", "WOBBLE", Taper::Linear, pct},        {"duck", "DUCK", Taper::Linear, pct},
    {"width", "WIDTH", Taper::Linear, echo_width_fmt}};

template <class H>
void echo_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, const dsp::tap::FxTap* tap) {
  ui::Painter& p = ui.painter();
  const ui::Color accent = inline_panel::accent(model, palette::kRight);
  const std::string_view inst = model.instance_id;
  const SpaceAreas a = lay(p, rect);
  const ui::Rect& v = a.graph;
  kitx::well(p, v);

  EchoInput in;
  for (size_t i = 0; i < kEchoParams.size(); ++i) in.values[i] = fx.pv(kEchoParams[i]);
  const double bpm = panel_bpm(fx.project.get(), fx.position);
  in.values[14] = bpm;
  const EchoSpan sp = echo_span(in.values);
  const size_t style = size_t(std::clamp(std::round(in.values[7]), 0.0, 4.0));
  const bool small = v.max.y - v.min.y < 170.0f;

  // The style selector, and beside it the heads (space echo) or the bounce toggle (tape, analog).
  const float t = small ? 5.0f : 26.0f;
  const float room = echo_side_room(style, v.max.x - v.min.x);
  const ui::Rect sel{{v.min.x + 8.0f, v.min.y + t}, {v.max.x - 8.0f - room - (room > 0.0f ? 8.0f : 0.0f), v.min.y + t + 20.0f}};
  expose_segments(ui, sel, "echo_style", 5);
  if (std::optional<size_t> pick = kit::segmented(ui, sel, std::tuple("echo_style", inst),
                                                  echo_style_labels(sel.max.x - sel.min.x),
                                                  echo_style_shown(in.values[7], in.values[3]), accent))
    fx.fx_send({{"style", double(*pick)}, {"ping_pong", 0.0}});
  const ui::Rect side{{sel.max.x + 8.0f, sel.min.y}, {v.max.x - 8.0f, sel.max.y}};
  if (style == 3) {
    expose_segments(ui, side, "echo_heads", std::size(kEchoHeads));
    const size_t heads = size_t(std::clamp(std::round(in.values[13]), 0.0, 6.0));
    if (std::optional<size_t> pick = kit::segmented(ui, side, std::tuple("echo_heads", inst), kEchoHeads, heads, accent))
      fx.fx_send({{"heads", double(*pick)}});
  } else if (style == 1 || style == 2) {
    param::toggle_param(fx.host, ui, side, "ping_pong", "Bounce L/R", accent);
  }

  // The echo view, cached, with the ducking over it while live.
  const ui::Rect e{{v.min.x + 26.0f, sel.max.y + (small ? 5.0f : 8.0f)}, {v.max.x - 30.0f, v.max.y - 16.0f}};
  in.display = v;
  in.view = e;
  in.accent = accent;
  const bool live = fx.live && tap;
  const float ducking = live ? meter_word(tap, dsp::echo::meter::kDucking) : 0.0f;
  echo_view(p, pixels_per_point(), inst, in,
            [&] {
              dsp::ParamMap m;
              for (size_t i = 0; i < kEchoParams.size(); ++i) m[std::string(kEchoParams[i])] = in.values[i];
              return m;
            },
            live ? std::optional<float>(ducking) : std::nullopt);
  if (live) {
    const float x = v.max.x - 24.0f;
    level_bar(p, {{x, e.min.y}, {x + 6.0f, e.max.y}}, ring_level_db(tap->ring(0)), palette::kTraceIn);
    level_bar(p, {{x + 9.0f, e.min.y}, {x + 15.0f, e.max.y}}, ring_level_db(tap->ring(1)), accent);
  }

  bar_ruler(p, e, v.max.y - 8.0f, sp.beat, sp.span, sp.bars);
  widgets::caps(p, {v.min.x + 10.0f, e.min.y + 8.0f}, ui::Anchor::center(), "L", palette::kTextDim);
  widgets::caps(p, {v.min.x + 10.0f, e.max.y - 8.0f}, ui::Anchor::center(), "R", palette::kTextDim);

  const bool ducks = ducking > 0.2f;
  if (small) {
    // In the echo view's top right corner: the selector takes the display's top edge.
    if (ducks)
      widgets::text(p, {e.max.x - 4.0f, e.min.y + 6.0f}, ui::Anchor::right_center(), ducking_note(ducking), 9.0f,
                    palette::kReduction);
  } else {
    const std::string tag = echo_tag(in.values[1], sp.delay, sp.beat);
    const Tag tags[] = {{tag, accent}};
    head(p, v, "REPEATS", tags, ducks ? ducking_note(ducking) : echo_note(bpm, sp.delay, in.values[2]),
         ducks ? palette::kReduction : palette::kTextDim);
  }

  const SyncKnob lead{"sync", "TIME", {"time_ms", "TIME", Taper::Log, ms}, std::clamp(sp.delay * 1000.0, 1.0, 2000.0),
                      kDelayMaxBeats};
  sync_controls(fx, ui, a, model, accent, kDelayNotes, lead, kEchoRow1, kEchoRow2, 0.0f);
}

// The delay panel's state: none.
struct EchoPanel {
  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
    echo_panel(fx, ui, rect, call.model, call.meters.tap.get());
  }
};

}  // namespace fx::space
