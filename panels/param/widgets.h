#pragma once
// The parameter-bound controls every device panel builds from: the complete knob, a row of knobs,
// a toggle, a segmented choice, and a send of several values from a JSON object. Each binds one
// widget to one parameter by name through the panel host and reports its rectangle under that
// name (`ui::Ui::expose`); none keeps state of its own (the drag record lives in the toolkit's
// per-widget memory, the value in the host).
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/kit/knob.h"
#include "panels/kit/choice.h"
#include "panels/kit/field.h"
#include "panels/param/drag_param.h"
#include "panels/param/position.h"
#include "panels/param/units.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/param/maps.h"
#include "panels/widgets/text.h"

namespace param {

using Formatter = std::function<std::string(double)>;

// The complete knob centred on (x, y) in a square of side `size`: drag, menu, double-click reset,
// drawing, caption, value text and hover text. Nothing is drawn for a name without a row (0).
template <class Host>
double knob_fmt(Host& host, const ui::Ui& ui, std::string_view name, std::string_view caption_text, ui::Color accent,
                const Formatter& format, float x, float y, float size) {
  auto found = host.spec(name);
  if (!found) return 0.0;
  const dsp::ParamSpec row = *found;
  const ui::Rect box = ui::Rect::centred({x, y}, size);
  ui.expose(name, box);
  const ui::Response resp = ui::sense(ui, box, ui.make_id("knob", "plugin", name));
  const double before = host.model(name);
  const double shown = drag_param(host, ui, resp, name, param::maps::knob(row));
  if (resp.double_clicked && std::fabs(before - row.def) > 1e-9) send_one(host, name, row.def, std::nullopt);

  const bool hot = resp.hovered || resp.dragged;
  const float origin = row.min < 0 && row.max > 0 ? float(norm_of(row, 0.0)) : 0.0f;
  ui::Painter& p = ui.painter();
  kit::knob_draw(p, accent, hot, x, y, size, float(norm_of(row, shown)), origin);
  widgets::caps(p, {x, y + size / 2 + 9}, ui::Anchor::center(), caption_text, (hot ? palette::kText : palette::kTextDim));
  const std::string text = format ? format(shown) : unit_text(row, shown);
  widgets::num(p, {x, y + size / 2 + 22}, ui::Anchor::center(), text, 9.5f, (hot ? palette::kWhite : palette::kText));
  ui::hover_text(ui, resp,
                 fmt::format("{}\nDrag up/down \xC2\xB7 Shift for fine \xC2\xB7 double-click to reset \xC2\xB7 "
                             "right-click for MIDI learn",
                             row.help));
  return shown;
}

template <class Host>
double knob(Host& host, const ui::Ui& ui, std::string_view name, std::string_view caption_text, ui::Color accent,
            float x, float y, float size) {
  return knob_fmt(host, ui, name, caption_text, accent, Formatter{}, x, y, size);
}

// The centres of a row of n knobs in `rect`: spaced by min(width / n, size + 62), centred.
std::vector<ui::Vec2> knob_row_centres(ui::Rect rect, size_t n, float size);

template <class Host>
void knob_row(Host& host, const ui::Ui& ui, ui::Rect rect,
              const std::vector<std::pair<std::string_view, std::string_view>>& items, ui::Color accent, float size) {
  const std::vector<ui::Vec2> at = knob_row_centres(rect, items.size(), size);
  for (size_t i = 0; i < items.size(); ++i)
    knob_fmt(host, ui, items[i].first, items[i].second, accent, Formatter{}, at[i].x, at[i].y, size);
}

// On is a value strictly above 0.5; a click sends the other state. Answers the state before the
// click.
template <class Host>
bool toggle_param(Host& host, const ui::Ui& ui, ui::Rect rect, std::string_view name, std::string_view label,
                  ui::Color accent) {
  const bool on = host.model(name) > 0.5;
  ui.expose(name, rect);
  const ui::Response resp = kit::toggle(ui, rect, std::tuple("tog", "plugin", name), label, on, accent);
  if (resp.clicked) send_one(host, name, on ? 0.0 : 1.0, std::nullopt);
  if (auto row = host.spec(name)) ui::hover_text(ui, resp, row->help);
  return on;
}

// The index a choice shows for a value: rounded half away from zero, at least 0, 0 for a value
// that is not a number.
size_t choice_index(double value);

template <class Host>
size_t choice_param(Host& host, const ui::Ui& ui, ui::Rect rect, std::string_view name,
                    const std::vector<std::string>& labels, ui::Color accent) {
  const size_t index = choice_index(host.model(name));
  ui.expose(name, rect);
  if (std::optional<size_t> i = kit::segmented(ui, rect, std::tuple("seg", "plugin", name), labels, index, accent))
    send_one(host, name, double(*i), std::nullopt);
  return index;
}

// A numeric field on the parameter in `rect`; with a caption, the caption takes the top 12 points
// of the caller's rectangle. Answers the value before this frame's edit (0 without a row). The
// edit's sends carry its gesture name; when the field reports that the edit ended, the gesture is
// ended too, so a typed or dragged value never leaves the parameter touched in the host.
template <class Host>
double field_param(Host& host, const ui::Ui& ui, ui::Rect& rect, std::string_view name, std::string_view caption_text,
                   kit::Fmt kind) {
  auto found = host.spec(name);
  if (!found) return 0.0;
  const dsp::ParamSpec row = *found;
  const double value = host.model(name);
  if (!caption_text.empty()) {
    widgets::caps_within(ui.painter(), {rect.min.x + 1, rect.min.y + 5}, ui::Anchor::left_center(), caption_text,
                         palette::kTextFaint, rect.width() - 1);
    rect.min.y += 12;
  }
  ui.expose(name, rect);
  const kit::FieldOut out =
      kit::field(ui, rect, std::tuple("fld", "plugin", name), kind, log_scale(row), value, row.min, row.max);
  if (auto s = out.send()) send_one(host, name, s->first, std::string_view(s->second));
  if (out.finished) host.end(name);
  return value;
}

// One send of every number in a JSON object, in the object's key order; entries of other types
// are skipped; anything else sends nothing.
template <class Host>
void send_json(Host& host, nlohmann::json value, std::optional<std::string> gesture) {
  if (!value.is_object()) return;
  std::vector<std::pair<std::string_view, double>> pairs;
  for (auto it = value.begin(); it != value.end(); ++it)
    if (it->is_number()) pairs.emplace_back(it.key(), it->template get<double>());
  if (pairs.empty()) return;
  std::optional<std::string_view> g;
  if (gesture) g = std::string_view(*gesture);
  host.send(Pairs(pairs), g);
}

}  // namespace param
