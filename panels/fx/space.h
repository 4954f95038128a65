#pragma once
// The small knob of the space, time and modulation panels: a parameter knob with its own drag
// taper, travel, formatter and size class, bound to a row of the model's device.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/kit/knob.h"
#include "panels/param/drag_param.h"
#include "panels/param/units.h"
#include "panels/theme/palette.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace fx::space {

// How a knob's position follows the value.
enum class Taper : uint8_t { Linear = 0, Log = 1, Squared = 2 };

// The position 0..1 of `v` (clamped to the range) on the taper. The logarithmic taper needs a
// minimum above 0: rows from 0 or below take the linear position instead, so that no position
// is ever the logarithm of a non-positive number.
double taper_pos(double min, double max, Taper taper, double v);
// The value at position `p` (clamped to 0..1): the inverse of `taper_pos`.
double taper_value(double min, double max, Taper taper, double p);

// Vertical travel for the whole range, in points.
inline constexpr double kTravelBig = 230.0, kTravelSmall = 190.0, kTravelFine = 1000.0;

// "{help}\nDrag up/down · Shift for fine · double-click to reset".
std::string sknob_hover(std::string_view help);

// The knob of `name` in the square of side `size` centred on (cx, cy), under ("sknob", instance
// id, name). Dragging up raises the value by the whole range over 230 points (big) or 190
// (small), 1000 with Shift; a double-click sends the row default as a one-shot edit unless the
// model's value is already there. Label 9 points (big 10) and value 21 (big 24) below the knob.
// A name the device's rows lack draws and sends nothing. No formatter: the row's unit text.
template <class H>
void sknob(Fx<H>& fx, const ui::Ui& ui, const model::Plugin& model, std::string_view name, std::string_view label,
           ui::Color accent, float cx, float cy, float size, Taper taper, const param::Formatter& format, bool big) {
  const dsp::BuiltinInfo* info = dsp::builtin_info(model.device_id);
  if (!info) return;
  const dsp::ParamSpec* found = nullptr;
  for (const dsp::ParamSpec& r : info->params)
    if (r.name == name) found = &r;
  if (!found) return;
  const dsp::ParamSpec row = *found;

  const ui::Rect box = ui::Rect::centred({cx, cy}, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("sknob", std::string_view(model.instance_id), name));
  const auto own = model.params.find(name);
  const double m = own == model.params.end() ? row.def : own->second;
  const double travel = big ? kTravelBig : kTravelSmall;
  const double v = param::drag_param(fx.host, ui, resp, name, [&](double start, float, float dy, bool fine) {
    return taper_value(row.min, row.max, taper,
                       taper_pos(row.min, row.max, taper, start) - double(dy) / (fine ? kTravelFine : travel));
  });
  // Differences far below any display step are the same value: no edit for them.
  if (resp.double_clicked && std::fabs(m - row.def) > 1e-6) {
    nlohmann::json edit = nlohmann::json::object();
    edit[std::string(name)] = row.def;
    fx.fx_send(edit);
  }

  const bool active = resp.hovered || resp.dragged;
  const float p = float(taper_pos(row.min, row.max, taper, v));
  const float origin = row.min < 0.0 && row.max > 0.0 ? float(taper_pos(row.min, row.max, taper, 0.0)) : 0.0f;
  const ui::Color grey = palette::kTextFaint;
  ui::Painter& painter = ui.painter();
  kit::knob_draw(painter, model.bypass ? grey : accent, active, cx, cy, size, p, origin);

  const float bottom = cy + size / 2.0f;
  widgets::caps(painter, {cx, bottom + (big ? 10.0f : 9.0f)}, ui::Anchor::center(), label,
                active || big ? palette::kText : palette::kTextDim);
  const ui::Color value_colour = active ? palette::kWhite : big ? ui::mix(accent, palette::kWhite, 0.55f) : palette::kText;
  widgets::num(painter, {cx, bottom + (big ? 24.0f : 21.0f)}, ui::Anchor::center(),
               format ? format(v) : param::unit_text(row, v), big ? 11.0f : 9.5f, value_colour);
  ui::hover_text(ui, resp, sknob_hover(row.help));
}

}  // namespace fx::space
