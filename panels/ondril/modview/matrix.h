#pragma once
// The modulation matrix of the MOD page: an editor for the synth's 32 modulation slots. It lists
// the slots in use (read each frame from `Live::mods`), one 28-point row each with its source,
// via source and destination drop-downs, the depth bar with the live value on it, the depth as
// text and a remove button; below the list the ADD row fills the lowest free slot. The view keeps
// no copy of the slots: every edit goes out at once as parameter values, or as one "synth_patch"
// command for a removal. Only the list's scroll offset (`OndrilUi::mod_scroll`) outlives a frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/dsp/ondril/mod.h"
#include "engine/dsp/ondril/patch_text.h"
#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ondril/style_widgets.h"
#include "panels/param/drag_param.h"
#include "panels/param/widgets.h"
#include "panels/ui/context.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"

namespace ondril::modview {

inline constexpr float kMxRow = 28.0f;        // rows are this far apart
inline constexpr float kMxTextColumn = 82.0f;  // the depth text's column in the wide layout
inline constexpr std::string_view kMxArea = "ondril_mx";
inline constexpr std::string_view kMxEmpty = "No modulation yet. Add a row below, or drag a source onto a knob.";
inline constexpr std::string_view kMxFull = "All 32 slots are in use: remove a row to add another.";
// The remove cross while hovered: the warm red of a hot level meter.
inline constexpr ui::Color kMxRemoveHot = palette::kOndrilMeterHot;

// The rows of slot k (0-based).
inline uint32_t mx_src_row(uint32_t slot) { return dsp::ondril::kModRow + 4 * slot; }
inline uint32_t mx_dst_row(uint32_t slot) { return dsp::ondril::kModRow + 4 * slot + 1; }
inline uint32_t mx_amt_row(uint32_t slot) { return dsp::ondril::kModRow + 4 * slot + 2; }
inline uint32_t mx_via_row(uint32_t slot) { return dsp::ondril::kModRow + 4 * slot + 3; }

// Where the matrix's parts go in its section's body (x0, y0, x1, y1; width W): wide columns
// above 520 points of body width, the headers, the list area and the ADD row.
struct MatrixGeom {
  ui::Rect body;
  bool wide = false;
  float src_w = 0, via_w = 0, dst_w = 0, text_w = 0;  // column widths (via and text 0 when narrow)
  float via_x = 0, dst_x = 0;                         // column starts (the source's is body.min.x)
  float bar_x0 = 0, bar_x1 = 0;                       // the depth bar's ends
  ui::Rect list;                                      // y0 + 20 .. y1 - 34
  float add_top = 0, add_bottom = 0;                  // the ADD row, y1 - 26 .. y1 - 2
};
MatrixGeom matrix_geom(ui::Rect body);

// The scroll offset after a wheel delta `wheel_y` (positive up): moved by -wheel_y and kept
// within 0..max(0, 28 n - list height); a value that is not a number restarts at 0.
float mx_scroll(float scroll, float wheel_y, uint32_t n, float list_h);
// The scroll bar's thumb (top and height) over the list, or none when the rows fit.
struct MxThumb {
  float top = 0, height = 0;
};
std::optional<MxThumb> mx_thumb(ui::Rect list, uint32_t n, float scroll);

// The lowest slot (0-based) that no active row uses, or none when all 32 are in use. A slot
// that is set only in part is free: it stays the ADD row's until it is in use.
std::optional<uint32_t> mx_free_slot(const Live& live);

// Where the live dot sits as a share of the bar's half width: the source's live value times the
// via's (1 without a via) times the depth, clamped to -1..1; a value that is not a number gives 0.
float mx_live(const Live& live, const dsp::ondril::ModRow& m);

// The "synth_patch" arguments that take out active row `i`: {track, mods: [{from, to, amount 0}]},
// or the clicked slot's four rows at 0 when an earlier active slot routes the same source to
// the same destination (the mods form would clear that one instead).
nlohmann::json mx_remove(const Live& live, uint32_t i, std::string_view track);

// The edit of the ADD row's destination pick: the destination row at the picked index and the
// depth row at the depth the model holds, or 0.25 when that is 0.
nlohmann::json mx_add_edit(uint32_t slot, size_t pick, double depth);

// "MODULATION MATRIX  ·  {n} OF 32" into `buf`; answers the text.
std::string_view mx_subtitle(uint32_t n, std::span<char, 48> buf);

// The destination names every destination drop-down lists ("none" first), made once.
std::span<const std::string_view> mx_dest_names();

// The headers, and the empty text or the scroll bar of the list.
void mx_frame(ui::Painter& p, const MatrixGeom& g, uint32_t n, float scroll);
// A row's band (even rows) and source dot.
void mx_row_ground(ui::Painter& p, const MatrixGeom& g, float top, uint32_t i, ui::Color colour);
// The depth bar's look: the well, the fill to `value` (clamped to -1..1), the centre tick and,
// with `live`, the live dot at `dot` (a share of the half width).
void mx_bar(ui::Painter& p, const MatrixGeom& g, float c, double value, ui::Color colour, bool hot,
            std::optional<float> dot);
// The remove button's cross centred on the button at (x1 - 8, c).
void mx_cross(ui::Painter& p, const MatrixGeom& g, float c, bool hot);
// The bar's hover text.
std::string mx_bar_tip(std::string_view depth, double value);
// The separator above the ADD row, its "ADD" label or the full text.
void mx_add_frame(ui::Painter& p, const MatrixGeom& g, bool full);

// Clips the hit areas of the controls drawn between `mx_clip` and `mx_unclip` (and their
// drawing) to the list, so that a row scrolled half out takes no press outside the list.
void mx_clip(ui::Painter& p, ui::Rect list);
void mx_unclip(ui::Painter& p);

// A widget name "{prefix}.{slot number}" (1..32) in `buf`.
std::string_view mx_name(std::string_view prefix, uint32_t slot, std::span<char, 24> buf);

// One active row i (0-based over the active rows) with its top at `top`.
template <host::PanelHost H>
void mx_row(H& host, const ui::Ui& u, const Live& live, const MatrixGeom& g, uint32_t i, float top,
            std::string_view track) {
  const dsp::ondril::ModRow& m = live.mods[i];
  const uint32_t k = m.slot;
  const float c = top + 12;
  const float x0 = g.body.min.x, x1 = g.body.max.x;
  const ui::Color sc = style::src_col(int(m.source));
  ui::Painter& p = u.painter();
  mx_row_ground(p, g, top, i, sc);
  std::array<char, 24> nb;
  const int64_t slot = int64_t(k) + 1;

  // The source, via and destination drop-downs.
  const std::span<const std::string_view> sources(dsp::ondril::MOD_SOURCES);
  const ui::Rect src{{x0 + 12, top + 1}, {x0 + g.src_w, top + 23}};
  u.expose(mx_name("mx_src", k, nb), src);
  if (const std::optional<size_t> pick = style::dropdown(u, src, std::tuple("mx_src", slot), sources, m.source, sc))
    if (*pick != 0) tset(host, mx_src_row(k), double(*pick));
  if (g.wide) {
    const ui::Rect via{{g.via_x, top + 1}, {g.via_x + g.via_w, top + 23}};
    u.expose(mx_name("mx_via", k, nb), via);
    const ui::Color vc = m.via == 0 ? style::TEXT_FAINT : style::src_col(int(m.via));
    if (const std::optional<size_t> pick = style::dropdown(u, via, std::tuple("mx_via", slot), sources, m.via, vc))
      tset(host, mx_via_row(k), double(*pick));
  }
  const ui::Rect dst{{g.dst_x, top + 1}, {g.dst_x + g.dst_w, top + 23}};
  u.expose(mx_name("mx_dst", k, nb), dst);
  const double dv = tv(host, mx_dst_row(k));
  const size_t dsel = std::isfinite(dv) && dv > 0 ? size_t(std::round(dv)) : 0;
  if (const std::optional<size_t> pick =
          style::dropdown(u, dst, std::tuple("mx_dst", slot), mx_dest_names(), dsel, style::TEXT))
    if (*pick != 0) tset(host, mx_dst_row(k), double(*pick));

  // The depth bar: a horizontal drag across its width sweeps the whole range.
  const uint32_t amt = mx_amt_row(k);
  const std::string_view amt_name = dsp::ondril::PARAMS[amt].name;
  const ui::Rect bar{{g.bar_x0, c - 11}, {g.bar_x1, c + 11}};
  u.expose(mx_name("mx_amt", k, nb), bar);
  u.expose(amt_name, bar);
  const ui::Response resp = ui::sense(u, bar, u.make_id("mx_amt", slot));
  const float bw = g.bar_x1 - g.bar_x0;
  const double shown = param::drag_param(host, u, resp, amt_name, [bw](double start, float dx, float, bool fine) {
    return start + (fine ? 0.4 : 2.0) * double(dx) / double(bw > 0 ? bw : 1.0f);
  });
  if (resp.double_clicked) tset(host, amt, 0.25);
  const double value = std::isfinite(shown) ? std::clamp(shown, -1.0, 1.0) : 0.0;
  std::optional<float> dot;
  if (live.live) dot = mx_live(live, m);
  mx_bar(p, g, c, value, sc, resp.hovered || resp.dragged, dot);
  if (g.wide || (resp.hovered && !resp.dragged)) {
    const std::string depth = dsp::ondril::patch::depth_text(m.dest, value);
    if (g.wide) widgets::num(p, {x1 - 20, c}, ui::Anchor::right_center(), depth, 10, style::TEXT_DIM);
    if (resp.hovered && !resp.dragged) ui::hover_text(u, resp, mx_bar_tip(depth, value));
  }

  // The remove button.
  const ui::Rect rm{{x1 - 16, c - 8}, {x1, c + 8}};
  u.expose(mx_name("mx_rm", k, nb), rm);
  const ui::Response rr = ui::sense(u, rm, u.make_id("mx_rm", slot));
  mx_cross(p, g, c, rr.hovered);
  ui::hover_text(u, rr, "Remove this modulation");
  if (rr.clicked) host.command("synth_patch", mx_remove(live, i, track));
}

// The ADD row: the source drop-down of the lowest free slot and its destination drop-down,
// which sends the destination and the depth together; the full text when no slot is free.
template <host::PanelHost H>
void mx_add(H& host, const ui::Ui& u, const Live& live, const MatrixGeom& g, const model::Plugin& model) {
  const std::optional<uint32_t> free = mx_free_slot(live);
  mx_add_frame(u.painter(), g, !free);
  if (!free) return;
  const uint32_t k = *free;
  const float x0 = g.body.min.x, hw = (g.body.width() - 44) / 2;
  tdrop(host, u, {{x0 + 40, g.add_top}, {x0 + 40 + hw - 4, g.add_bottom}}, model, mx_src_row(k), style::TEXT);
  const ui::Rect dst{{x0 + 40 + hw, g.add_top}, {x0 + 40 + 2 * hw, g.add_bottom}};
  u.expose("ondril_dst", dst);
  const double dv = tv(host, mx_dst_row(k));
  const size_t sel = std::isfinite(dv) && dv > 0 ? size_t(std::round(dv)) : 0;
  if (const std::optional<size_t> pick =
          style::dropdown(u, dst, std::tuple("ondril_dst", int64_t(k) + 1), mx_dest_names(), sel, style::TEXT))
    param::send_json(host, mx_add_edit(k, *pick, tv(host, mx_amt_row(k))), std::nullopt);
}

// The matrix in `r`: its section, headers, the scrolling list of active rows in the child area
// "ondril_mx" and the ADD row.
template <host::PanelHost H>
void ondril_matrix(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::string_view track,
                   const model::Plugin& model) {
  ui::Painter& p = u.painter();
  const uint32_t n = live.mods.size();
  std::array<char, 48> sub;
  const MatrixGeom g = matrix_geom(style::section(p, r, "", mx_subtitle(n, sub), style::LFO));
  const ui::Rect list = g.list;
  const ui::Input& in = u.input();
  const float wheel = in.pointer && list.contains(*in.pointer) ? in.smooth_scroll.y : 0.0f;
  st.mod_scroll = mx_scroll(st.mod_scroll, wheel, n, list.height());
  mx_frame(p, g, n, st.mod_scroll);

  const ui::Ui lu = u.child(kMxArea);
  mx_clip(p, list);
  for (uint32_t i = 0; i < n; ++i) {
    const float top = list.min.y + kMxRow * float(i) - st.mod_scroll;
    if (top + kMxRow <= list.min.y || top >= list.max.y) continue;
    mx_row(host, lu, live, g, i, top, track);
  }
  mx_unclip(p);
  mx_add(host, u, live, g, model);
}

}  // namespace ondril::modview
