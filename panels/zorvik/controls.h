#pragma once
// The Zorvik panel's controls bound to a synth parameter by name: the knob `rk`, the segmented
// choice `rseg`, the lamp switch `rlamp` and the one-shot sender `rset` they and the views use.
// Generic over the panel host (host::PanelHost); every edit leaves through it. Each control
// reports its rectangle under the parameter's name (`ui::Ui::expose`), and its widget id is the
// region's id combined with its kind, the model's instance id and the name, so two instances never
// share a drag.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/model/plugin.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/zorvik/kit.h"

namespace zorvik {

// Points of pointer travel over a knob's whole range, and with Shift.
inline constexpr double kKnobTravel = 170.0;
inline constexpr double kKnobFineTravel = 900.0;

// The knob mapping: the position at the press moved by the vertical travel (up raises it).
inline double knob_map(const dsp::ParamSpec& row, double start, float dy, bool fine) {
  return denorm(row, norm(row, start) - double(dy) / (fine ? kKnobFineTravel : kKnobTravel));
}

// Sends one value without a gesture name, as the JSON object {name: value} (a value that is not
// a number becomes null, which sends nothing).
template <class Host>
void rset(Host& host, std::string_view name, double value) {
  nlohmann::json o = nlohmann::json::object();
  o[std::string(name)] = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  param::send_json(host, std::move(o), std::nullopt);
}

// The parameter knob in the square of side `size` around `centre`: drag (170 points over the
// range, 900 with Shift, paced sends under one "ui-N" gesture), the parameter menu and the
// learning ring, double-click to the default, its face (dim while the model is bypassed), the
// label or, while hot, the value under it, and its hover text. A name that is no synth row
// draws nothing and takes no input.
template <class Host>
void rk(Host& host, const ui::Ui& ui, const model::Plugin& model, std::string_view name, std::string_view label,
        ui::Color colour, ui::Vec2 centre, float size, float dot, bool show_dot) {
  const dsp::ParamSpec* found = spec(name);
  if (!found) return;
  const dsp::ParamSpec& row = *found;
  const ui::Rect box = ui::Rect::centred(centre, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("rk", model.instance_id, name), ui::Focus::Take);
  const auto it = model.params.find(name);
  const double base = it == model.params.end() ? row.def : it->second;

  const double shown = param::drag_param(host, ui, resp, name, [&row](double start, float, float dy, bool fine) {
    return knob_map(row, start, dy, fine);
  });
  if (resp.double_clicked && std::fabs(base - row.def) > 1e-9) rset(host, name, row.def);

  const bool hot = resp.hovered || resp.dragged;
  const float from = row.min < 0 ? float(norm(row, 0.0)) : 0.0f;
  ui::Painter& p = ui.painter();
  knob_draw(p, model.bypass ? palette::kZorvikDim : colour, hot, show_dot, centre, size, float(norm(row, shown)), from,
            dot);
  const ui::Vec2 under{centre.x, centre.y + size / 2 + 9};
  if (hot)
    widgets::num(p, under, ui::Anchor::center(), fmt_val(row, shown), 10, palette::kWhite);
  else
    widgets::caps(p, under, ui::Anchor::center(), label, palette::kZorvikQuiet);
  ui::hover_text(ui, resp, fmt::format("{}\nDrag \xC2\xB7 Shift fine \xC2\xB7 double-click resets", row.help));
}

// The selected look of a bound choice in `colour`.
inline SegLook rseg_look(ui::Color colour) {
  return {zorvik::mix(palette::kZorvikRaised, colour, 0.32f), zorvik::mix(palette::kZorvikBorder, colour, 0.7f), zorvik::lighten(colour, 0.45f)};
}

// A segmented choice on a choice parameter, the options in value order; a click on another
// segment sends its index.
template <class Host>
void rseg(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, std::string_view name,
          std::span<const std::string_view> options, ui::Color colour) {
  const size_t selected = param::choice_index(host.model(name));
  ui.expose(name, rect);
  if (std::optional<size_t> i =
          seg_at(ui, rect, ui.make_id("rseg", model.instance_id, name), options, selected, rseg_look(colour)))
    rset(host, name, double(*i));
}

// An on/off lamp on a parameter (on above 0.5); a click sends the other value.
template <class Host>
void rlamp(Host& host, const ui::Ui& ui, ui::Rect rect, const model::Plugin& model, std::string_view name,
           std::string_view label, ui::Color colour) {
  const bool on = host.model(name) > 0.5;
  ui.expose(name, rect);
  const ui::Response resp = lamp_at(ui, rect, ui.make_id("rlamp", model.instance_id, name), label, on, colour);
  if (resp.clicked) rset(host, name, on ? 0.0 : 1.0);
  if (const dsp::ParamSpec* row = spec(name)) ui::hover_text(ui, resp, row->help);
}

}  // namespace zorvik
