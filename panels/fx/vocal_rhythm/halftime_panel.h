#pragma once
// The editor of the rhythm effect "halftime": in the view, the map of one window (where the effect
// reads against time: the dry path, the effect's path for its mode, the grid of its slices, the
// playhead and the input heard so far in the window) above the pattern row of the eight windows;
// the four modes with the window, the slice or speed and the state in the side box; the ON switch
// and four knobs in the knob row. Picks (a mode, a pattern cell) go out as one one-shot edit.
// The input history lives in the vocal kit's scratch, so that a steady frame reuses it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/vocal_rhythm/halftime.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/fx/inline_panel.h"
#include "panels/fx/vocal_rhythm/kit.h"
#include "panels/fx/vocal_rhythm/step_knob.h"
#include "panels/kit/choice.h"
#include "panels/kit/knob.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace fx::vocal_rhythm {

// The side box's width (0.72 of it below the wide width).
inline constexpr float kHalftimeSide = 170.0f;
// The points of the effect's path across the window.
inline constexpr size_t kPathPoints = 241;

// The lengths the WINDOW and SLICE knobs step through, in beats.
inline constexpr double kWindowSteps[] = {0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8};
inline constexpr double kSliceSteps[] = {0.0625, 0.125, 0.1875, 0.25, 0.375, 0.5, 1, 2};

enum class HtMode : uint8_t { Halftime, Stutter, Reverse, TapeStop };
inline constexpr std::string_view kModeTitles[] = {
    "HALFTIME \u00b7 HALF SPEED, AN OCTAVE DOWN", "STUTTER \u00b7 THE FIRST SLICE REPEATS",
    "REVERSE \u00b7 EACH SLICE BACKWARDS", "TAPE STOP \u00b7 SLOWS TO A HALT"};
inline constexpr std::string_view kModeNames[] = {"HALFTIME", "STUTTER", "REVERSE", "TAPE STOP"};

// What the panel reads of the device's parameters: the mode (nearest whole number, held to
// 0..3, 0 for a value that is not a number), the window and slice in beats and the pattern
// (nearest whole number held to 0..255).
struct HtParams {
  HtMode mode = HtMode::Halftime;
  double length = 4, slice = 0.25;
  uint32_t pattern = 255;
  // The slice as a share of the window, held to 0.005..1.
  double slice_share() const;
  // Whether the mode plays slices (stutter, reverse).
  bool sliced() const { return mode == HtMode::Stutter || mode == HtMode::Reverse; }
};
HtParams ht_params(double mode, double length, double slice, double pattern);

// What the panel reads of the tap: the phase in the window, where the effect reads, the window
// playing now of the eight, the wet gain, the window in seconds and whether it was shortened.
// Zeros without a tap (and for a word that is not a number).
struct HtNow {
  float phase = 0, read = 0, wet = 0, seconds = 0;
  int window = 0;
  bool capped = false;
  bool affecting() const { return wet > 0.02f; }
};
HtNow ht_now(const dsp::tap::FxTap* tap);

// The map's coordinates in the plot P: time from x_a = P.x0 + 34 (the window's start) to
// x_b = P.x1 - 10 (its end); the read position from lo at y_bot = P.y1 - 16 to 1 at
// y_top = P.y0 + 8, lo being -min(slice share, 0.5) in reverse (a slice plays the audio before
// its own start) and 0 otherwise.
struct HtMap {
  float xa = 0, xb = 0, ytop = 0, ybot = 0;
  double lo = 0;
  float x(double u) const { return xa + (xb - xa) * float(u); }
  float y(double r) const { return ybot - float((r - lo) / (1 - lo)) * (ybot - ytop); }
};
HtMap ht_map(ui::Rect plot, const HtParams& hp);

// Where the effect reads at u (0..1 of the window), as a share of the window: halftime u / 2,
// stutter u within its slice, reverse each slice backwards from its start, tape stop the
// integral of a speed falling as (1 - u)^1.5.
double ht_read_at(HtMode mode, double u, double slice_share);
// The grid's columns: one per slice (1 .. 64) in stutter and reverse, else 4.
int ht_columns(const HtParams& hp);

// The map well W of the view V (the pattern row takes the bottom 30 points, 8 above it), and the
// row's rectangle.
ui::Rect ht_well(ui::Rect view);
ui::Rect ht_pattern_row(ui::Rect view);
// The rectangle of pattern cell i (0..7) in the row.
ui::Rect ht_cell(ui::Rect view, int i);
// A cell's fill: #2A2E33 (#363B42 hovered) when its bit is clear, else #2A2E33 toward the accent
// by 0.75 for the window playing now, else 0.38.
ui::Color ht_cell_fill(bool set, bool playing, bool hovered, ui::Color accent);
// The height of a mode toggle in the side box S: clamp((S height - 32) / 4 - 6, 20, 44).
float ht_mode_height(ui::Rect side);
// The rectangle of mode toggle i in the side box.
ui::Rect ht_mode_toggle(ui::Rect side, int i);

// The caption of a shortened window, naming the window the device plays: "WINDOW CAPPED AT 4.9 S".
std::string ht_capped_text(float seconds);
// The state line: "STOPPED" while not live, "AFFECTING NOW" (in the accent) while the effect is
// wet, else "PASSING THROUGH".
std::string_view ht_state_text(bool live, const HtNow& now);

// The map's marks: the input history (`hist`, oldest first), the grid, the dry path, the
// effect's path (`work` holds its points) and the playhead; the history and the playhead only
// with `live`.
void ht_map_plot(ui::Painter& p, const HtMap& m, const HtParams& hp, const HtNow& now, bool live,
                 std::span<const float> hist, ui::Color accent, std::span<ui::Vec2> work);
// The map well of the view: the ground, the marks (live ones while `live` and `tapped`), the
// grid's labels, the title with its key or the caption of a shortened window, the outline.
void ht_map_view(ui::Painter& p, ui::Rect view, const HtParams& hp, const HtNow& now, bool live, bool tapped,
                 std::span<const float> hist, ui::Color accent, std::span<ui::Vec2> work);

// The halftime panel's state: only the points of the effect's path, kept so that a frame draws
// it without allocating.
struct HalftimePanel {
  std::array<ui::Vec2, kPathPoints> path{};

  template <class H>
  void draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call);
};

// The number of input history values the window so far holds: phase × window seconds (at least
// 0.05) × the history rate to the nearest whole number, held to 1..1023.
size_t ht_history_count(const HtNow& now, float history_rate);

template <class H>
void halftime_panel(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model,
                    const dsp::tap::FxTap* tap, HalftimePanel& st) {
  ui::Painter& p = ui.painter();
  const std::string_view inst = model.instance_id;
  const ui::Color accent = inline_panel::accent(model, palette::kAccent);
  const bool live = fx.live;
  const bool shows = live && tap != nullptr;  // the window playing now is known
  const HtParams hp = ht_params(fx.pv("mode"), fx.pv("length_beats"), fx.pv("slice_beats"), fx.pv("pattern"));
  const HtNow now = ht_now(tap);
  const VocalAreas a = layout(p, rect, kHalftimeSide);
  const ui::Rect& V = a.view;

  {
    ScratchLease s(ui, scratch_id(ui, "ht_scr", inst));
    if (tap && !tap->rings.empty())
      hist_into(*tap->rings[dsp::vocal_rhythm::halftime::trace::kInput], ht_history_count(now, tap->hist_rate()),
                s->first);
    else
      s->first.clear();
    ht_map_view(p, V, hp, now, live, tap != nullptr, s->first, accent, st.path);
  }

  // The pattern row: one cell per window of the eight, a click flips the window's bit.
  const ui::Rect prow = ht_pattern_row(V);
  widgets::caps(p, {V.min.x + 2, prow.centre().y}, ui::Anchor::left_center(), "PATTERN", palette::kTextFaint);
  for (int i = 0; i < 8; ++i) {
    const ui::Rect cell = ht_cell(V, i);
    ui.expose(fmt::format("pat.{}", i), cell);
    const ui::Response resp = ui::sense(ui, cell, ui.make_id("pat", inst, i));
    const bool set = (hp.pattern >> i) & 1u;
    const bool playing = shows && now.window == i;
    p.rect_filled(cell, 2, ht_cell_fill(set, playing, resp.hovered, accent));
    p.rect(cell, 2, playing ? palette::kWhite : palette::kOutline, playing ? 1.5f : 1.0f);
    widgets::text(p, cell.centre(), ui::Anchor::center(), uint64_t(i + 1), 10, set ? palette::kWhite : palette::kTextFaint);
    if (resp.hovered)
      ui::hover_text(ui, resp,
                     fmt::format("Window {} of every 8 ({} each): click to switch the effect on or off there", i + 1,
                                 beats_label(hp.length)));
    if (resp.clicked) {
      nlohmann::json edit = nlohmann::json::object();
      edit["pattern"] = double(hp.pattern ^ (1u << i));
      fx.fx_send(edit);
    }
  }

  // The side box: the four modes, then (with room) the window, the slice or speed and the state.
  const ui::Rect& S = a.side;
  const float cx = S.centre().x;
  widgets::caps(p, {cx, S.min.y + 11}, ui::Anchor::center(), "EFFECT", palette::kTextFaint);
  for (int i = 0; i < 4; ++i) {
    const ui::Rect box = ht_mode_toggle(S, i);
    ui.expose(fmt::format("htmode.{}", i), box);
    const bool on = int(hp.mode) == i;
    const ui::Response resp = kit::toggle(ui, box, std::tuple("htmode", inst, i), kModeNames[i], on, accent);
    if (resp.clicked && !on) {
      nlohmann::json edit = nlohmann::json::object();
      edit["mode"] = double(i);
      fx.fx_send(edit);
    }
  }
  const float below = ht_mode_toggle(S, 3).max.y;
  if (S.max.y - below > 70) {
    const float y = below + 10;
    widgets::caps(p, {cx, y}, ui::Anchor::center(), "WINDOW", palette::kTextFaint);
    widgets::num(p, {cx, y + 15}, ui::Anchor::center(), beats_label(hp.length), 16, palette::kText);
    const bool sliced = hp.sliced();
    widgets::caps(p, {cx, y + 32}, ui::Anchor::center(), sliced ? "SLICE" : "SPEED", palette::kTextFaint);
    const std::string value = sliced ? beats_label(hp.slice)
                              : hp.mode == HtMode::Halftime ? std::string("HALF")
                                                            : std::string("TO A STOP");
    widgets::num(p, {cx, y + 47}, ui::Anchor::center(), value, 16, palette::kText);
    const bool lit = live && now.affecting();
    widgets::caps(p, {cx, S.max.y - 8}, ui::Anchor::center(), ht_state_text(live, now),
                  lit ? accent : palette::kTextFaint);
  }

  // The knob row: ON, then WINDOW, SLICE, MIX and SMOOTH.
  const ui::Rect& B = a.row;
  const float g = a.row_h;
  const float yk = B.min.y + 8 + g / 2;
  const ui::Rect on_box{{B.min.x + 10, yk - 10}, {B.min.x + 10 + (a.wide ? 80.0f : 64.0f), yk + 12}};
  param::toggle_param(fx.host, ui, on_box, "active", "ON", accent);
  const float f = std::clamp((on_box.max.x + 8 - B.min.x) / B.width(), 0.26f, 0.4f);
  const float first = B.min.x + f * B.width();
  const float step = (1 - f) * B.width() / 4;
  auto kx = [&](int k) { return first + (float(k) + 0.5f) * step; };
  const float ky = yk + 2;
  step_knob(fx, ui, model, "length_beats", "WINDOW", kWindowSteps, kx(0), ky, g, accent);
  if (hp.sliced()) {
    step_knob(fx, ui, model, "slice_beats", "SLICE", kSliceSteps, kx(1), ky, g, accent);
  } else {
    // Halftime and tape stop play no slices: the knob stands inert.
    kit::knob_draw(p, palette::kDisabledText, false, kx(1), ky, g, 0.0f, 0.0f);
    widgets::caps(p, {kx(1), ky + g / 2 + 9}, ui::Anchor::center(), "SLICE", palette::kTextFaint);
    widgets::num(p, {kx(1), ky + g / 2 + 22}, ui::Anchor::center(), "\u2014", 9.5f, palette::kTextFaint);
  }
  param::knob_fmt(fx.host, ui, "mix", "MIX", accent, param::Formatter{}, kx(2), ky, g);
  param::knob_fmt(fx.host, ui, "smooth_ms", "SMOOTH", accent, param::Formatter{}, kx(3), ky, g);
  widgets::caps(p, {B.min.x + 10, B.max.y - 10}, ui::Anchor::left_center(), "ON THE BEAT \u00b7 NO LATENCY",
                palette::kTextFaint);
}

template <class H>
void HalftimePanel::draw(Fx<H>& fx, const ui::Ui& ui, ui::Rect rect, const FxCall& call) {
  halftime_panel(fx, ui, rect, call.model, call.meters.tap.get(), *this);
}

}  // namespace fx::vocal_rhythm
