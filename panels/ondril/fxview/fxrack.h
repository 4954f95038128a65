#pragma once
// The FX page of the wavetable synth's panel: the synth's rack of 17 effect units as a band of
// tiles in signal order (`ondril_fxrack`), where a unit is switched, selected or dragged to a new
// place in the chain; below it the page of the shown unit with every control of that unit
// (`ondril_fx_unit`), a row of knobs for each other unit that is on (`ondril_fx_overview`) and,
// in a column on the right, the synth's output and voice settings. A new chain order goes to the
// engine as one "synth_patch" command carrying all 17 names; every other edit is a parameter
// value sent through the panel host.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace ondril::fxview {

using Order = std::array<uint32_t, 17>;

// The slate of a tile's position number and of the chevron after a unit that is off.
inline constexpr ui::Color kSlate = palette::kOndrilStarOff;

// What each unit does, by unit index; shown on its tile's hover text and its page.
inline constexpr std::array<std::string_view, 17> kDescriptions = {
    "Drive into one of ten shapes, from soft tape to fold and bit crush",
    "A post filter with its own drive: the classic sweep after the synth",
    "Detuned delayed copies, for width and shimmer",
    "Moving notches: the swirl",
    "A short swept comb: the jet",
    "Low, mid and high shaping",
    "Glue or squash; multiband for the big upward sound",
    "Echoes in time with the song, ping-pong optional",
    "Room to hall to endless",
    "A reverb that climbs: pitched-up feedback in the tail",
    "Wide, still stereo from short modulated delays",
    "Frequency shift or ring modulation: metallic and off the grid",
    "Tuned strings that ring along with the notes",
    "Rhythmic chops from a pattern",
    "Wow, flutter and saturation of an old machine",
    "An envelope-following wah",
    "Sidechain-style ducking in time, or from a real key"};

inline constexpr uint32_t kReverb = 8;  // shown when nothing is selected and no unit is on

// A unit's on switch, its position row, and the range of its own controls (after those two).
inline uint32_t on_row(uint32_t unit) { return dsp::ondril::kFxRow + dsp::ondril::FX_START[unit]; }
inline uint32_t first_control(uint32_t unit) { return on_row(unit) + 2; }
inline uint32_t end_row(uint32_t unit) { return dsp::ondril::kFxRow + dsp::ondril::FX_START[unit + 1]; }

// The caption of a rack row from its name: without "fx_", then every leading repetition of the
// unit's short name, then every leading "_"; without the trailing "_ms", then "_db", "_hz" and
// "_s" (each as often as it repeats); "_" as spaces, upper-cased. Made once for every rack row.
std::string_view caption(uint32_t row);
std::string make_caption(std::string_view name, std::string_view unit);

// The band of tiles for a view W points wide: one row of 17 in an 80-point band when W / 17 is
// at least 74, else rows of 9 in a 130-point band.
struct Band {
  size_t per_row = 17;
  float height = 80;
};
Band band_of(float W);
// Tile k (rack position 0..16) in the band's content.
ui::Rect tile_rect(ui::Rect content, size_t per_row, size_t k);

// The order after a unit D is dropped on the tile of T: D just after T when it stood before T,
// just before T otherwise; none when D is T.
std::optional<Order> dropped(const Order& order, uint32_t dragged, uint32_t target);
// The order after the unit at rack position k swaps with its neighbour (`later` the next one);
// none at the ends.
std::optional<Order> moved(const Order& order, size_t k, bool later);
// The "synth_patch" arguments of an order: {"fx_order": 17 names, "track"}.
nlohmann::json order_args(const Order& order, std::string_view track);

// The unit shown: the selection, else the first unit on in rack order, else the reverb.
uint32_t shown_unit(std::optional<uint32_t> sel, const Order& order, const std::array<bool, 17>& on);
// The position of a unit in the order.
size_t position_of(const Order& order, uint32_t unit);

// Where the parts below the band go in the view `r` (band height `band_h`).
struct Layout {
  ui::Rect band, page, right;
  std::optional<ui::Rect> overview;
};
Layout layout(ui::Rect r, float band_h, bool others_on);

// The unit page's knob grid: columns, rows, knob size and the vertical offset, for n knobs in
// content width w and available height a.
struct Grid {
  size_t cols = 1, rows = 0;
  float size = 30, offset = 0;
};
Grid knob_grid(size_t n, float w, float a);

// The rows of a unit by kind: switches and choices in row order for the line, knobs (continuous
// and whole steps) for the grid, and the continuous rows for the overview.
struct UnitRows {
  std::array<uint32_t, 16> line{}, knobs{}, smooth{};
  size_t n_line = 0, n_knobs = 0, n_smooth = 0;
};
const UnitRows& unit_rows(uint32_t unit);

// The look of a tile: fill, border, lamp, position number and name.
void tile_look(ui::Painter& p, ui::Rect t, uint32_t unit, size_t k, bool on, bool shown, bool hovered);

namespace detail {

// Knob items (row, caption) of a list of rows.
template <size_t N>
size_t items_of(std::span<const uint32_t> rows, std::array<std::pair<uint32_t, std::string_view>, N>& out) {
  const size_t n = std::min(rows.size(), N);
  for (size_t i = 0; i < n; ++i) out[i] = {rows[i], caption(rows[i])};
  return n;
}

template <host::PanelHost H>
void send_order(H& host, const Order& order, std::string_view track) {
  host.command("synth_patch", order_args(order, track));
}

// The tile ids reported for tests and scripted hosts: "ondril_fxtile.{unit}".
std::string_view tile_name(uint32_t unit);
std::string_view overview_name(uint32_t unit);

}  // namespace detail

// The page of unit `unit` at rack position k in `r`.
template <host::PanelHost H>
void ondril_fx_unit(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                    const model::Plugin& model, const Order& order, uint32_t unit, bool on) {
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, r, "", "", on ? style::ACCENT : style::TEXT_FAINT);
  const size_t k = position_of(order, unit);

  // Header: lamp, name, position.
  const float hy = r.min.y + 18;
  tlamp(host, u, {{r.min.x + 10, hy - 10}, {r.min.x + 30, hy + 10}}, model, on_row(unit), style::ACCENT);
  const ui::Rect name = widgets::text(p, {r.min.x + 34, hy}, ui::Anchor::left_center(), dsp::ondril::FX_UNITS[unit], 16,
                                      on ? style::TEXT : style::TEXT_DIM);
  char buf[16];
  const auto end = fmt::format_to_n(buf, sizeof buf, "{} OF {}", k + 1, 17);
  style::label(p, ui::Anchor::left_center(), std::string_view(buf, end.out), style::TEXT_FAINT,
               {name.max.x + 12, hy + 1});

  // The move buttons.
  static constexpr std::string_view kMoveIds[2] = {"ondril_fxmove.0", "ondril_fxmove.1"};
  for (int later = 0; later < 2; ++later) {
    const float x0 = r.max.x - (later ? 36.0f : 64.0f);
    const ui::Rect b{{x0, r.min.y + 7}, {x0 + 24, r.min.y + 29}};
    u.expose(kMoveIds[later], b);
    const ui::Response resp =
        style::btn(u, b, std::tuple("ondril_fxmove", int64_t(later)), later ? "\u203A" : "\u2039", false);
    ui::hover_text(u, resp, later ? "Later in the chain" : "Earlier in the chain");
    if (resp.clicked)
      if (const std::optional<Order> o = moved(order, k, later != 0)) detail::send_order(host, *o, track);
  }

  widgets::text_clipped(p, {{c.min.x, c.min.y + 1}, {c.max.x, c.min.y + 15}}, kDescriptions[unit], style::TEXT_DIM, 11);

  // The switch and choice line.
  const UnitRows& rows = unit_rows(unit);
  const float ly0 = c.min.y + 34 - 11, ly1 = c.min.y + 34 + 11;
  float x = c.min.x;
  for (size_t i = 0; i < rows.n_line; ++i) {
    const uint32_t row = rows.line[i];
    const std::string_view cap = caption(row);
    if (dsp::ondril::kind(row) == 2) {
      const float w = 6.5f * float(cap.size()) + 34;
      tlatch(host, u, {{x, ly0}, {x + w, ly1}}, model, row, cap, style::ACCENT);
      x += w + 10;
    } else {
      style::label(p, ui::Anchor::left_center(), cap, style::TEXT_FAINT, {x, c.min.y + 34});
      const float dx = x + widgets::text_width(p, cap, 9) + 14;
      tdrop(host, u, {{dx, ly0}, {dx + 118, ly1}}, model, row, style::ACCENT);
      x = dx + 130;
    }
  }

  // The knob grid.
  const float top = c.min.y + 58, w = c.width();
  const Grid g = knob_grid(rows.n_knobs, w, c.max.y - top);
  std::array<std::pair<uint32_t, std::string_view>, 16> items;
  detail::items_of(std::span(rows.knobs.data(), rows.n_knobs), items);
  const float pitch = g.size + 46;
  for (size_t j = 0; j < g.rows; ++j) {
    const float y = top + g.offset + float(j) * pitch;
    if (y + pitch > c.max.y + 8) break;
    const size_t from = j * g.cols, n = std::min(g.cols, rows.n_knobs - from);
    tk_row(host, u, st, live, {{c.min.x, y}, {c.max.x, y + pitch}}, track, model, g.size,
           std::span<const std::pair<uint32_t, std::string_view>>(items.data() + from, n),
           on ? style::ACCENT : style::TEXT_FAINT);
  }
}

// The other units that are on, in rack order, one row of knobs each, in `r`.
template <host::PanelHost H>
void ondril_fx_overview(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                        const model::Plugin& model, const Order& order, const std::array<bool, 17>& on,
                        uint32_t shown) {
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, r, "", "ALSO ON  \u00B7  IN SIGNAL ORDER", style::ACCENT);
  const size_t most = size_t(std::max(1.0f, std::floor(c.height() / 74)));
  const float kw = c.width() - 130;
  const size_t most_knobs = size_t(std::max(1.0f, std::floor(kw / 78)));
  size_t i = 0;
  for (const uint32_t unit : order) {
    if (unit == shown || !on[unit]) continue;
    if (i == most) break;
    const float top = c.min.y + 74 * float(i);
    if (i > 0) style::hline(p, style::LINE, c.min.x, c.max.x, std::floor(top - 2));
    const ui::Rect nr{{c.min.x, top + 6}, {c.min.x + 120, top + 28}};
    u.expose(detail::overview_name(unit), nr);
    const ui::Response resp = ui::sense(u, nr, u.make_id("ondril_fxov", int64_t(unit)));
    widgets::text_clipped(p, nr, dsp::ondril::FX_UNITS[unit], resp.hovered ? style::HIGHLIGHT : style::TEXT, 13);
    ui::hover_text(u, resp, "Open it above");
    if (resp.clicked) st.fx_sel = unit;

    const UnitRows& rows = unit_rows(unit);
    std::array<std::pair<uint32_t, std::string_view>, 16> items;
    const size_t n = std::min(detail::items_of(std::span(rows.smooth.data(), rows.n_smooth), items), most_knobs);
    tk_row(host, u, st, live, {{c.min.x + 130, top}, {c.max.x, top + 74}}, track, model, 32,
           std::span<const std::pair<uint32_t, std::string_view>>(items.data(), n), style::ACCENT);
    ++i;
  }
}

// The output and voice card in `r`.
template <host::PanelHost H>
void output_card(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                 const model::Plugin& model) {
  ui::Painter& p = u.painter();
  const ui::Rect c = style::section(p, r, "", "OUTPUT AND VOICE", style::HIGHLIGHT);
  using Item = std::pair<uint32_t, std::string_view>;
  static const std::array<std::array<Item, 3>, 3> kRows = {{
      {{{*dsp::ondril::index("level_db"), "LEVEL"},
        {*dsp::ondril::index("velocity_amp"), "VELOCITY"},
        {*dsp::ondril::index("mono_below"), "MONO BELOW"}}},
      {{{*dsp::ondril::index("glide_ms"), "GLIDE"},
        {*dsp::ondril::index("pitch"), "PITCH"},
        {*dsp::ondril::index("fine"), "FINE"}}},
      {{{*dsp::ondril::index("bend_range"), "BEND"},
        {*dsp::ondril::index("mpe_bend_range"), "NOTE BEND"},
        {*dsp::ondril::index("chaos_rate"), "CHAOS RATE"}}},
  }};
  const float h = std::clamp((c.height() - 40) / 3, 80.0f, 110.0f);
  for (size_t j = 0; j < 3; ++j) {
    const float y = c.min.y + 2 + float(j) * h;
    if (y + h > c.max.y - 30) break;
    tk_row(host, u, st, live, {{c.min.x, y}, {c.max.x, y + h}}, track, model, 40, std::span<const Item>(kRows[j]),
           style::HIGHLIGHT);
  }
  static const uint32_t voices = *dsp::ondril::index("voices"), legato = *dsp::ondril::index("glide_legato"),
                        soft_clip = *dsp::ondril::index("soft_clip");
  const float y0 = c.max.y - 24, y1 = y0 + 22;
  style::label(p, ui::Anchor::left_center(), "VOICES", style::TEXT_FAINT, {c.min.x, (y0 + y1) / 2});
  tnum(host, u, {{c.min.x + 54, y0}, {c.min.x + 98, y1}}, model, voices);
  const float lw = ((c.max.x - (c.min.x + 108)) - 6) / 2;
  tlatch(host, u, {{c.min.x + 108, y0}, {c.min.x + 108 + lw, y1}}, model, legato, "LEGATO GLIDE", style::HIGHLIGHT);
  tlatch(host, u, {{c.min.x + 114 + lw, y0}, {c.min.x + 114 + 2 * lw, y1}}, model, soft_clip, "SOFT CLIP",
         style::HIGHLIGHT);
}

// One frame of the FX page in the view `r`.
template <host::PanelHost H>
void ondril_fxrack(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                   const model::Plugin& model) {
  ui::Painter& p = u.painter();
  const Order order = dsp::ondril::fx_order([&](uint32_t row) { return tv(host, row); });
  std::array<bool, 17> on{};
  size_t n_on = 0;
  for (uint32_t unit = 0; unit < 17; ++unit) n_on += on[unit] = tv(host, on_row(unit)) > 0.5;
  const uint32_t shown = shown_unit(st.fx_sel, order, on);

  const Band band = band_of(r.width());
  char sub[96];
  const auto end = fmt::format_to_n(
      sub, sizeof sub,
      "EFFECTS  \u00B7  {} ON  \u00B7  THE SIGNAL RUNS LEFT TO RIGHT  \u00B7  DRAG A TILE TO MOVE IT", n_on);
  const ui::Rect content = style::section(p, {r.min, {r.max.x, r.min.y + band.height}}, "04",
                                          std::string_view(sub, std::min(end.out, sub + sizeof sub)), style::ACCENT);

  // The tiles.
  const ui::Input& in = u.input();
  for (size_t k = 0; k < 17; ++k) {
    const uint32_t unit = order[k];
    const ui::Rect t = tile_rect(content, band.per_row, k);
    u.expose(detail::tile_name(unit), t);
    const ui::Response resp = ui::sense(u, t, u.make_id("ondril_fxtile", model.instance_id, int64_t(unit)));
    if (resp.drag_started) {
      st.rack_drag = unit;
    } else if (st.rack_drag && *st.rack_drag != unit && in.pointer && t.contains(*in.pointer)) {
      p.rect({{t.min.x - 2, t.min.y - 2}, {t.max.x + 2, t.max.y + 2}}, 6, style::ACCENT, 1.5f);
      if (in.released)
        if (const std::optional<Order> o = dropped(order, *st.rack_drag, unit)) detail::send_order(host, *o, track);
    }
    tile_look(p, t, unit, k, on[unit], unit == shown, resp.hovered);

    if (resp.clicked || resp.double_clicked) {
      const ui::Vec2 at = in.pointer.value_or(t.centre());
      const ui::Vec2 lamp{t.min.x + 12, t.min.y + 13};
      const bool near = std::fabs(at.x - lamp.x) <= 13 && std::fabs(at.y - lamp.y) <= 13;
      // A double click switches once, from the value the frame started with, wherever it lands.
      if (near || resp.double_clicked) tset(host, on_row(unit), on[unit] ? 0.0 : 1.0);
      st.fx_sel = unit;
    }
    if (resp.hovered && !resp.dragged)
      ui::hover_text(u, resp,
                     fmt::format("{}\nClick to open \u00B7 click the lamp or double-click to switch \u00B7 drag to move",
                                 kDescriptions[unit]));
    if (k + 1 < 17 && (k + 1) % band.per_row != 0)
      style::flow(p, on[unit] ? style::at_alpha(style::ACCENT, 153) : kSlate, t.max.x + 5.5f, t.centre().y);
  }

  bool others = false;
  for (uint32_t unit = 0; unit < 17; ++unit) others |= on[unit] && unit != shown;
  const Layout l = layout(r, band.height, others);
  ondril_fx_unit(host, u, st, live, l.page, track, model, order, shown, on[shown]);
  if (l.overview) ondril_fx_overview(host, u, st, live, *l.overview, track, model, order, on, shown);
  output_card(host, u, st, live, l.right, track, model);
}

}  // namespace ondril::fxview
