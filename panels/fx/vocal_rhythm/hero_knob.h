#pragma once
// The large main knob of the vocal panels: caption, value text, and a knob square below them
// bound to one device parameter.
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/model/plugin.h"
#include "panels/fx/fx.h"
#include "panels/param/widgets.h"

namespace fx::vocal_rhythm {

// Caption at (cx, top + 10), value text at (cx, top + 30) (18 points above a size of 60, else 14),
// the knob square of side d centred at (cx, top + 46 + d / 2) under ("hero", instance id, name).
// A name the device has no row for gets the caption and value text only. A double-click sends
// the row's default (JSON null when it is not a number). Answers the square's bottom edge.
template <class H>
float hero_knob(Fx<H>& fx, const ui::Ui& ui, ui::Rect r, const model::Plugin& model, std::string_view name,
                std::string_view caption, float d, ui::Color accent, const param::Formatter& format) {
  H& host = fx.host;
  ui::Painter& p = ui.painter();
  const double value = host.model(name);
  const float cx = (r.min.x + r.max.x) / 2;
  const bool grey = model.bypass != 0;
  widgets::caps(p, {cx, r.min.y + 10}, ui::Anchor::center(), caption, palette::kTextFaint);
  widgets::num(p, {cx, r.min.y + 30}, ui::Anchor::center(), format ? format(value) : fmt::format("{}", value),
               d > 60 ? 18.0f : 14.0f, grey ? palette::kTextFaint : palette::kText);
  const float bottom = r.min.y + 46 + d;
  const ui::Vec2 c{cx, r.min.y + 46 + d / 2};
  ui.expose(name, ui::Rect::centred(c, d));
  const ui::Response resp = ui::sense(ui, ui::Rect::centred(c, d), ui.make_id("hero", std::string_view(model.instance_id), name));
  auto found = host.spec(name);
  if (!found) return bottom;
  const dsp::ParamSpec row = *found;
  const double shown = param::drag_param(host, ui, resp, name, param::maps::knob(row));
  if (resp.double_clicked && std::fabs(value - row.def) > 1e-9) {
    nlohmann::json v = nlohmann::json::object();
    v[std::string(name)] = std::isfinite(row.def) ? nlohmann::json(row.def) : nlohmann::json(nullptr);
    param::send_json(host, v, std::nullopt);
  }
  const bool hot = resp.hovered || resp.dragged;
  const float origin = row.min < 0 && row.max > 0 ? float(param::norm_of(row, 0.0)) : 0.0f;
  kit::knob_draw(p, grey ? palette::kTextFaint : accent, hot, c.x, c.y, d, float(param::norm_of(row, shown)), origin);
  ui::hover_text(ui, resp,
                 fmt::format("{}\nDrag up/down \xC2\xB7 Shift for fine \xC2\xB7 double-click to reset", row.help));
  return bottom;
}

}  // namespace fx::vocal_rhythm
