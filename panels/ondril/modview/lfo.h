#pragma once
// The LFO editor of the modulation page (`ondril_lfo_card`): tabs "LFO 1" .. "LFO 4" with their
// activity, the routing note, the shape choice, a display of two cycles of the shape (a cached
// layer) with drawn-step editing for the "Steps" shape and the live value's dot, the rate,
// phase, fade-in, smooth and steps knobs (rate hidden while synced), the sync choice and the
// RETRIG and POLY latches. Every edit is a parameter value sent through the panel host.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/dsp/ondril/mod.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/modview/cards.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/param/drag_param.h"
#include "panels/ui/sense.h"

namespace ondril::modview {

// Row offsets inside an LFO's 25 rows.
namespace lfo_rows {
inline constexpr uint32_t shape = 0, rate = 1, sync = 2, retrig = 3, poly = 4, phase = 5, fade = 6, smooth = 7,
                          steps = 8, s1 = 9;
}
// A row of LFO l (read as at most 3).
inline uint32_t lfo_row(uint64_t l, uint32_t offset) {
  return dsp::ondril::kLfoRow + dsp::ondril::kLfoRows * tab_of(l) + offset;
}

inline constexpr uint32_t kStepsShape = 7;
inline constexpr std::string_view kLfoShapes[8] = {"Sine", "Tri", "Saw up", "Saw down", "Square", "S & H", "Smooth", "Steps"};
inline constexpr std::string_view kLfoTabs[4] = {"LFO 1", "LFO 2", "LFO 3", "LFO 4"};

// The fixed level k of the random shapes' display: ((k × 2654435761) mod 1000) / 500 - 1.
float lfo_level(uint64_t k);
// The display's value of a shape at phase p (0..1): "S & H" and "Smooth" from the fixed levels,
// eight a cycle; the other shapes as the synth shapes them.
float lfo_value(uint64_t shape, uint64_t steps, float smooth, std::span<const float, 16> values, float p);

// The display's geometry: D the well, Q its plot area (inset 12 across and 10 down).
struct LfoGeom {
  ui::Rect D, Q;
  float M = 0;  // Q's middle
};
LfoGeom lfo_geom(ui::Rect body, float ks);
inline float lfo_y(const LfoGeom& g, float v) { return g.M - std::clamp(v, -1.0f, 1.0f) * g.Q.height() / 2; }

// The settings the display is drawn from.
struct LfoShape {
  uint64_t shape = 0;
  uint64_t steps = 2;  // 2..16
  float smooth = 0;
  std::array<float, 16> values{};
};
inline constexpr size_t kLfoPoints = 241;
// The 241 points of two cycles over Q.
std::array<ui::Vec2, kLfoPoints> lfo_points(const LfoGeom& g, const LfoShape& s);
// The cached picture: the middle line, the fill to it and the glow.
void lfo_layer(style::Shapes& shapes, const LfoGeom& g, const LfoShape& s);
// The well, the cached layer, the live dot and the plot's frame.
void lfo_picture(const ui::Ui& u, OndrilUi& st, const Live& live, uint64_t l, const LfoGeom& g, const LfoShape& s);
// Step k's column of n over the first cycle.
ui::Rect lfo_step_column(const LfoGeom& g, uint64_t n, uint64_t k);

// The knobs of the controls row: how many, where the group starts and the cell width.
struct LfoKnobs {
  size_t count = 0;
  float left = 0, cell = 0;
};
LfoKnobs lfo_knobs(float x0, float x1, float rw, float ks, bool synced);
inline float lfo_knob_size(float h) { return std::clamp(h * 0.17f, 30.0f, 40.0f); }

// The LFO card in `r`.
template <host::PanelHost H>
void ondril_lfo_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                     const model::Plugin& model) {
  const uint32_t l = tab_of(st.lfo_tab);
  std::array<float, 4> levels{};
  if (live.live)
    for (size_t k = 0; k < 4; ++k) levels[k] = std::fabs(live.vals[k + 5]);
  ui::Rect body;
  const CardFrame f{.outer = r, .id = "ondril_lfo", .instance = model.instance_id, .captions = kLfoTabs,
                    .levels = levels, .selected = l, .share = 0.5f, .most = 260.0f, .source = l + 5,
                    .amp = false, .accent = style::LFO};
  if (const std::optional<size_t> t = card_frame(u, live, f, body)) st.lfo_tab = *t;

  // The shape choice.
  const uint32_t shape_row = lfo_row(l, lfo_rows::shape);
  const double shape_v = tv(host, shape_row);
  const uint64_t shape = shape_v >= 1.0 ? uint64_t(std::min(std::trunc(shape_v), 7.0)) : 0;
  const ui::Rect choice{body.min, {body.max.x, body.min.y + 22}};
  u.expose(dsp::ondril::PARAMS[shape_row].name, choice);
  if (const std::optional<size_t> pick = style::seg(u, choice, std::tuple("ondril_lfo_shape", std::string_view(model.instance_id), int64_t(l)),
                                                    kLfoShapes, size_t(shape), style::LFO))
    tset(host, shape_row, double(*pick));

  // The display.
  const float ks = lfo_knob_size(body.height());
  const LfoGeom g = lfo_geom(body, ks);
  LfoShape s;
  s.shape = shape;
  const double steps_v = tv(host, lfo_row(l, lfo_rows::steps));
  s.steps = steps_v >= 16.0 ? 16 : steps_v >= 2.0 ? uint64_t(std::trunc(steps_v)) : 2;
  s.smooth = float(tv(host, lfo_row(l, lfo_rows::smooth)));
  for (uint32_t k = 0; k < 16; ++k) s.values[k] = float(tv(host, lfo_row(l, lfo_rows::s1 + k)));
  lfo_picture(u, st, live, l, g, s);

  // Drawn steps: a column per step over the first cycle.
  if (shape == kStepsShape) {
    const float half = g.Q.height() / 2;
    for (uint64_t k = 0; k < s.steps; ++k) {
      const uint32_t row = lfo_row(l, lfo_rows::s1 + uint32_t(k));
      const std::string_view name = dsp::ondril::PARAMS[row].name;
      const ui::Rect col = lfo_step_column(g, s.steps, k);
      u.expose(name, col);
      const ui::Response resp =
          ui::sense(u, col, u.make_id("ondril_step", model.instance_id, int64_t(l), int64_t(k)));
      param::drag_param(host, u, resp, name, [&](double start, float, float dy, bool fine) {
        return start - (fine ? 0.2 : 1.0) * double(dy) / double(half);
      });
      const bool hot = resp.hovered || resp.dragged;
      u.painter().circle_filled({col.centre().x, lfo_y(g, s.values[k])}, hot ? 5.0f : 3.2f,
                                hot ? style::HIGHLIGHT : style::LFO);
    }
  }

  // The controls row.
  const float top = g.D.max.y + 6;
  const float x0 = body.min.x, x1 = body.max.x;
  const float rw = std::min(body.width() * 0.32f, 150.0f);
  style::label(u.painter(), ui::Anchor::left_center(), "SYNC", style::TEXT_FAINT, {x1 - rw, top + 6});
  const uint32_t sync_row = lfo_row(l, lfo_rows::sync);
  tdrop(host, u, {{x1 - rw + 38, top - 4}, {x1, top + 18}}, model, sync_row, style::TEXT);
  const float lw = (rw - 6) / 2;
  tlatch(host, u, {{x1 - rw, top + 26}, {x1 - rw + lw, top + 48}}, model, lfo_row(l, lfo_rows::retrig), "RETRIG",
         style::LFO);
  tlatch(host, u, {{x1 - rw + lw + 6, top + 26}, {x1 - rw + 2 * lw + 6, top + 48}}, model, lfo_row(l, lfo_rows::poly),
         "POLY", style::LFO);

  const bool synced = tv(host, sync_row) >= 0.5;
  const LfoKnobs kn = lfo_knobs(x0, x1, rw, ks, synced);
  static constexpr std::pair<uint32_t, std::string_view> kKnobs[5] = {{lfo_rows::rate, "RATE"},
                                                                      {lfo_rows::phase, "PHASE"},
                                                                      {lfo_rows::fade, "FADE IN"},
                                                                      {lfo_rows::smooth, "SMOOTH"},
                                                                      {lfo_rows::steps, "STEPS"}};
  const size_t first = synced ? 1 : 0;
  for (size_t j = 0; j < kn.count; ++j) {
    const auto& [offset, label] = kKnobs[first + j];
    tk(host, u, st, live, track, model, lfo_row(l, offset), kn.left + kn.cell * (float(j) + 0.5f), top + ks / 2 + 3, ks,
       label, style::LFO);
  }
}

}  // namespace ondril::modview
