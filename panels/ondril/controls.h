#pragma once
// The wavetable synth panel's parameter controls, each bound to one row of the synth's table by
// its row number: the knob `tk` (with its modulation ring, live dot, drop target for a dragged
// modulation source, context menu and hover text), the knob row `tk_row`, the numeric fields
// `tnum` and `tnum_pct`, the choice list `tdrop` and the switches `tlamp` and `tlatch`. Every
// control reads its row's live value from the host by the row's name and writes parameter
// values, never commands, except the knob's modulation edits ("synth_patch"). Widget ids join a
// short prefix, the model's instance id and the row, so two instances never share a widget's
// memory; each control reports its rectangle under the row's name.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/registry.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/param/drag_param.h"
#include "panels/param/maps.h"
#include "panels/param/position.h"
#include "panels/param/widgets.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace ondril {

// The live value of a row (0..500).
template <host::PanelHost H>
double tv(const H& host, uint32_t row) {
  assert(row < dsp::ondril::kRows);
  return host.model(dsp::ondril::PARAMS[row].name);
}

// Sets a row to a value as one edit {name: value} without a gesture name; a value that is not
// finite goes as null, which sends nothing.
template <host::PanelHost H>
void tset(H& host, uint32_t row, double value) {
  assert(row < dsp::ondril::kRows);
  nlohmann::json edit = nlohmann::json::object();
  const std::string name(dsp::ondril::PARAMS[row].name);
  if (std::isfinite(value))
    edit[name] = value;
  else
    edit[name] = nullptr;
  param::send_json(host, std::move(edit), std::nullopt);
}

// The short label of a modulation source.
std::string_view src_short(uint32_t source);

// Opens the knob's context menu on a secondary click; answers whether it is open.
bool knob_menu_open(const ui::Ui& u, const ui::Response& resp);
// What the knob's context menu gave this frame: a MIDI pick, a "Remove" line (its index among
// the lines) or the reset.
struct KnobMenu {
  std::optional<param::Pick> pick;
  std::optional<size_t> remove;
  bool reset = false;
};
// The knob's context menu (opened by a secondary click on `resp`): the MIDI items and a
// separator when `link` is given, one button per line of `removes` or the hint that there is no
// modulation, and "Reset to default".
KnobMenu knob_menu(const ui::Ui& u, const ui::Response& resp, const std::optional<param::MidiLink>& link,
                   std::span<const std::string> removes);

// The "Remove {} → {}  ({})" lines of the rows of `live` that modulate `row`, in row order.
std::vector<std::string> remove_lines(const Live& live, uint32_t row);
// The "synth_patch" arguments that take out modulation row `index` of the rows modulating
// `row`: {from, to, amount 0}, or, when an earlier active slot has the same source and
// destination (which that edit would clear instead), the four rows of exactly that slot at 0.
nlohmann::json remove_edit(const Live& live, uint32_t row, size_t index, std::string_view track);
// The knob's hover text.
std::string knob_tip(const Live& live, uint32_t row, std::string_view help, std::string_view value_text);

// The ring of a reach around a knob at (cx, cy) of radius r, and the live dot.
void mod_ring(ui::Painter& p, const dsp::ParamSpec& spec, uint32_t row, const Reach& reach, double v, float cx,
              float cy, float r, bool live);
// The value text and label under a knob.
void knob_texts(ui::Painter& p, uint32_t row, double v, double def, float cx, float cy, float size,
                std::string_view label, bool active);

// The text a numeric field shows: "0" dimmed below 0.5, else the signed whole number.
struct NumText {
  std::string text;
  bool dim = false;
};
NumText tnum_text(double value, bool stepped);
// Whether a row counts in whole steps ("oct", "bool", "enum", "slot", "steps", "voices").
bool stepped_unit(std::string_view unit);
// The field's look: fill, outline and text centred in the monospace font.
void field_box(ui::Painter& p, ui::Rect r, bool hot, bool hot_outline, std::string_view text, ui::Color colour);

// The row's spec among the shown device's rows, found by the row's name; null when the device
// or the row is not there.
const dsp::ParamSpec* shown_spec(const model::Plugin& model, uint32_t row);

// One knob of `size` points centred at (cx, cy); answers the value it shows this frame.
template <host::PanelHost H>
double tk(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, std::string_view track,
          const model::Plugin& model, uint32_t row, float cx, float cy, float size, std::string_view label,
          ui::Color colour) {
  assert(row < dsp::ondril::kRows);
  const dsp::ParamSpec* spec = shown_spec(model, row);
  if (!spec) return 0.0;
  const std::string_view name = spec->name;
  const float r = size / 2;
  const ui::Rect box{{cx - r - 3, cy - r - 3}, {cx + r + 3, cy + r + 3}};
  u.expose(name, box);
  const ui::Response resp = ui::sense(u, box, u.make_id("tk", model.instance_id, int64_t(row)));
  const double before = host.model(name);
  param::own_menu(u, resp);
  const double v = param::drag_param(host, u, resp, name, param::maps::knob(*spec));
  if (resp.double_clicked && std::fabs(before - spec->def) > 1e-9)
    param::send_json(host, nlohmann::json{{std::string(name), spec->def}}, std::nullopt);

  ui::Painter& p = u.painter();
  const bool active = resp.hovered || resp.dragged;
  const float origin = spec->min < 0 && spec->max > 0 ? float(param::norm_of(*spec, 0.0)) : 0.0f;
  style::knob(p, active, colour, cx, cy, size, float(param::norm_of(*spec, v)), origin);
  const std::optional<Reach> reach = live.reach(row);
  if (reach) mod_ring(p, *spec, row, *reach, v, cx, cy, r, live.live);

  // A modulation source dragged here from a sources strip: the drop target on destinations.
  if (st.src_drag && dsp::ondril::dest_id(row)) {
    const uint32_t s = st.src_drag->source;
    const ui::Color sc = style::src_col(int(s));
    const ui::Input& in = u.input();
    const bool over = in.pointer && in.pointer->x >= cx - r - 8 && in.pointer->x <= cx + r + 8 &&
                      in.pointer->y >= cy - r - 8 && in.pointer->y <= cy + r + 8;
    p.circle({cx, cy}, r + 7, style::at_alpha(sc, over ? 242 : 102), over ? 2.0f : 1.0f);
    if (over && in.released) {
      const bool exists = std::any_of(live.mods.begin(), live.mods.end(),
                                      [&](const dsp::ondril::ModRow& m) { return m.source == s && m.dest == row; });
      if (!exists && s < dsp::ondril::MOD_SOURCES.size()) {
        const double amount = s >= 5 && s <= 8 ? 0.2 : 0.3;
        host.command("synth_patch", nlohmann::json{{"track", std::string(track)},
                                                   {"mods", nlohmann::json::array({nlohmann::json{
                                                                {"from", std::string(dsp::ondril::MOD_SOURCES[s])},
                                                                {"to", std::string(name)},
                                                                {"amount", amount}}})}});
      }
      st.src_drag.reset();  // this knob took the drop
    }
  }

  knob_texts(p, row, v, spec->def, cx, cy, size, label, active);

  // The context menu: the MIDI items, one line per modulation row, the reset.
  if (knob_menu_open(u, resp)) {
    const std::vector<std::string> removes = remove_lines(live, row);
    const KnobMenu m = knob_menu(u, resp, param::link_of(host.midi_link(name)), removes);
    if (m.pick) param::apply_pick(host, name, *m.pick);
    if (m.remove) host.command("synth_patch", remove_edit(live, row, *m.remove, track));
    if (m.reset) param::send_json(host, nlohmann::json{{std::string(name), spec->def}}, std::nullopt);
  }
  if (resp.hovered && !resp.dragged) ui::hover_text(u, resp, knob_tip(live, row, spec->help, dsp::ondril::patch::text(row, v)));
  return v;
}

// Knobs side by side across `r`, each cell at most size + 46 wide, the row centred.
template <host::PanelHost H>
void tk_row(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
            const model::Plugin& model, float size, std::span<const std::pair<uint32_t, std::string_view>> items,
            ui::Color colour) {
  const size_t n = items.size();
  if (n == 0) return;
  const float g = std::min(r.width() / float(n), size + 46);
  const float first = (r.min.x + r.max.x) / 2 - g * float(n) / 2 + g / 2;
  const float y = r.min.y + size / 2 + 5;
  for (size_t i = 0; i < n; ++i)
    tk(host, u, st, live, track, model, items[i].first, first + g * float(i), y, size, items[i].second, colour);
}

// A numeric field: `pct` false is the whole-number field (range / 110 per point, 400 with
// Shift), true the percent field (1 / 150 per point, 600 with Shift).
template <host::PanelHost H>
void tfield(H& host, const ui::Ui& u, ui::Rect r, const model::Plugin& model, uint32_t row, bool pct) {
  assert(row < dsp::ondril::kRows);
  const dsp::ParamSpec* spec = shown_spec(model, row);
  if (!spec) return;
  const std::string_view name = spec->name;
  u.expose(name, r);
  const ui::Response resp = ui::sense(u, r, u.make_id(pct ? "tpct" : "tnum", model.instance_id, int64_t(row)));
  const double range = spec->max - spec->min;
  const bool stepped = stepped_unit(spec->unit);
  const double v = param::drag_param(host, u, resp, name, [&](double start, float, float dy, bool fine) {
    if (pct) return start - double(dy) / (fine ? 600.0 : 150.0);
    const double x = start - double(dy) * range / (fine ? 400.0 : 110.0);
    return stepped ? std::round(x) : x;
  });
  if (resp.double_clicked) tset(host, row, spec->def);
  const bool hot = resp.hovered || resp.dragged;
  if (pct) {
    char buf[32];
    const auto end = fmt::format_to_n(buf, sizeof buf, "{:.0f}%", v * 100);
    field_box(u.painter(), r, hot, false, std::string_view(buf, end.out), style::TEXT);
    if (resp.hovered) ui::hover_text(u, resp, fmt::format("{}\nDrag up/down \u00B7 double-click to reset", spec->help));
  } else {
    const NumText t = tnum_text(v, stepped);
    field_box(u.painter(), r, hot, hot, t.text, t.dim ? style::TEXT_FAINT : style::TEXT);
    if (resp.hovered)
      ui::hover_text(u, resp, fmt::format("{}\nDrag up/down \u00B7 Shift for fine \u00B7 double-click to reset", spec->help));
  }
}

template <host::PanelHost H>
void tnum(H& host, const ui::Ui& u, ui::Rect r, const model::Plugin& model, uint32_t row) {
  tfield(host, u, r, model, row, false);
}
template <host::PanelHost H>
void tnum_pct(H& host, const ui::Ui& u, ui::Rect r, const model::Plugin& model, uint32_t row) {
  tfield(host, u, r, model, row, true);
}

// The choice names of a row from its minimum on (none for a row without names), made once for
// every row and kept, so that a list drawn each frame takes them from where they are.
const std::vector<std::string_view>& choice_items(uint32_t row);

// A choice list of the row's names from its minimum m on; picking entry i sets m + i.
template <host::PanelHost H>
void tdrop(H& host, const ui::Ui& u, ui::Rect r, const model::Plugin& model, uint32_t row, ui::Color colour) {
  assert(row < dsp::ondril::kRows);
  const dsp::ParamSpec& spec = dsp::ondril::PARAMS[row];
  const double m = std::round(spec.min);
  const std::vector<std::string_view>& items = choice_items(row);
  const double v = tv(host, row);
  const double sel = std::isfinite(v) ? std::round(v) - m : 0;
  u.expose(spec.name, r);
  if (const std::optional<size_t> pick = style::dropdown(u, r, std::tuple("tdrop", model.instance_id, int64_t(row)),
                                                         items, sel > 0 ? size_t(sel) : 0, colour))
    tset(host, row, m + double(*pick));
}

// A round on/off light; answers the state read at the start of the frame.
template <host::PanelHost H>
bool tlamp(H& host, const ui::Ui& u, ui::Rect r, const model::Plugin& model, uint32_t row, ui::Color colour) {
  assert(row < dsp::ondril::kRows);
  const bool on = tv(host, row) > 0.5;
  u.expose(dsp::ondril::PARAMS[row].name, r);
  const ui::Response resp = style::lamp(u, r, std::tuple("tlamp", model.instance_id, int64_t(row)), on, colour);
  if (resp.clicked) tset(host, row, on ? 0.0 : 1.0);
  ui::hover_text(u, resp, on ? "On: click to switch it off" : "Off: click to switch it on");
  return on;
}

// An on/off button with a caption; answers the state read at the start of the frame.
template <host::PanelHost H>
bool tlatch(H& host, const ui::Ui& u, ui::Rect r, const model::Plugin& model, uint32_t row, std::string_view label,
            ui::Color colour) {
  assert(row < dsp::ondril::kRows);
  const bool on = tv(host, row) > 0.5;
  u.expose(dsp::ondril::PARAMS[row].name, r);
  const ui::Response resp =
      style::latch(u, r, std::tuple("tlatch", model.instance_id, int64_t(row)), label, on, colour);
  if (resp.clicked) tset(host, row, on ? 0.0 : 1.0);
  ui::hover_text(u, resp, dsp::ondril::PARAMS[row].help);
  return on;
}

}  // namespace ondril
