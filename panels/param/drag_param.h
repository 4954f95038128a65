#pragma once
// The parameter drag: everything a widget drawn by its caller needs to drive one device parameter
// by name through the panel host: the learning ring and the parameter menu, the host gesture
// around the drag (begin when it starts, paced values, the final value, end at release) and the
// quantising and clamping of every dragged value by the row's unit and range.
//
// Generic over the panel host: the host answers model, spec, midi_link and takes begin, send
// (pairs, optional gesture name), end and the menu's learn calls.
#include <array>
#include <cfloat>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "panels/kit/fmt.h"
#include "panels/param/drag_ledger.h"
#include "panels/param/menu.h"
#include "panels/param/units.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"
#include "panels/widgets/drag.h"

namespace param {

using Pairs = std::span<const std::pair<std::string_view, double>>;

// One pair sent through the host; `gesture` names the gesture it belongs to, or none for a
// one-shot edit.
template <class Host>
void send_one(Host& host, std::string_view name, double value, std::optional<std::string_view> gesture) {
  const std::array<std::pair<std::string_view, double>, 1> p{{{name, value}}};
  host.send(Pairs(p), gesture);
}

// `map(start, dx, dy, fine)` as the drag state machine takes it. Answers the value to show.
// `quantise` false keeps the mapped values as they are (a map that already answers exact values,
// such as note lengths in beats, whose thirds a display step would bend); they are still clamped.
template <class Host, class Map>
double drag_param(Host& host, const ui::Ui& ui, const ui::Response& resp, std::string_view name, Map&& map,
                  bool quantise = true) {
  std::optional<MidiLink> link = link_of(host.midi_link(name));
  if (link && link->learning) learning_ring(ui, resp.rect);
  if (!has_own_menu(ui, resp)) {
    if (std::optional<Pick> pick = context_menu(ui, resp, link)) apply_pick(host, name, *pick);
  }

  const double live = host.model(name);
  kit::Fmt kind = kit::Fmt::Num;
  double lo = -DBL_MAX, hi = DBL_MAX;
  if (auto row = host.spec(name)) {
    kind = quant_kind(*row);
    lo = row->min;
    hi = row->max;
  }
  if (resp.drag_started) host.begin(name);

  widgets::Dragged d = widgets::drag_state(ui, resp, live, [&](double start, float dx, float dy, bool fine) {
    double v = map(start, dx, dy, fine);
    if (quantise) v = kit::Fmt::quant(kind, v);
    return v < lo ? lo : v > hi ? hi : v;
  });
  if (auto s = d.send()) send_one(host, name, s->first, std::string_view(s->second));
  if (resp.drag_stopped) host.end(name);

  if (d.dragging)
    note_drag(ui, resp.id, name);
  else
    forget_drag(ui, resp.id);
  return d.dragging ? host.model(name) : d.shown;
}

}  // namespace param
