/*
 * Lays out and paints the modulation matrix, and builds the edits that add or remove a route.
 * matrix_geom sets the columns once, and the header, row, bar, cross and add-line painters all
 * read them, so they line up. Scrolling is worked out by mx_scroll and mx_thumb from the row count
 * and list height. The edit functions return JSON and change nothing themselves. Calls to mx_clip
 * and mx_unclip must be paired around the rows.
 */
#include "panels/ondril/modview/matrix.h"

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/widgets/text.h"

namespace ondril::modview {

using ui::Rect;

MatrixGeom matrix_geom(Rect body) {
  MatrixGeom g;
  g.body = body;
  const float x0 = body.min.x, x1 = body.max.x, y0 = body.min.y, y1 = body.max.y, W = body.width();
  // At a width of 610 the source, via and destination columns are 115, 85 and 164 wide, which puts
  // bar_x0 at 384 from the left edge. A narrow body leaves via_w and text_w at their MatrixGeom
  // defaults.
  g.wide = W > 520;
  if (g.wide) {
    g.src_w = std::trunc(W * 0.19f);
    g.via_w = std::trunc(W * 0.14f);
    g.dst_w = std::trunc(W * 0.27f);
    g.text_w = kMxTextColumn;
  } else {
    g.src_w = std::trunc(W * 0.24f);
    g.dst_w = std::trunc(W * 0.32f);
  }
  g.via_x = x0 + g.src_w + 6;
  g.dst_x = g.via_x + g.via_w + (g.wide ? 6.0f : 0.0f);
  g.bar_x0 = g.dst_x + g.dst_w + 8;
  // The 20 points at the right edge are kept for the remove cross.
  g.bar_x1 = x1 - 20 - g.text_w - 8;
  g.list = {{x0, y0 + 20}, {x1, y1 - 34}};
  g.add_top = y1 - 26;
  g.add_bottom = y1 - 2;
  return g;
}

float mx_scroll(float scroll, float wheel_y, uint32_t n, float list_h) {
  // A list that holds all its rows gets a limit of 0, so it cannot scroll.
  const float most = std::max(0.0f, kMxRow * float(n) - list_h);
  const float s = scroll - wheel_y;
  // std::clamp would pass a NaN through, so a non-finite position goes back to the top.
  return std::isfinite(s) ? std::clamp(s, 0.0f, most) : 0.0f;
}

std::optional<MxThumb> mx_thumb(Rect list, uint32_t n, float scroll) {
  const float h = list.height(), rows = kMxRow * float(n);
  const float range = rows - h;
  // Written as a negation so that a NaN range also yields no thumb.
  if (!(range > 0)) return std::nullopt;
  MxThumb t;
  // A list 200 tall over 800 of rows gets a thumb of 50; scrolled to 300 of 600, it sits 75 down
  // its travel of 150.
  t.height = std::max(24.0f, h * h / rows);
  t.top = list.min.y + (h - t.height) * std::clamp(scroll / range, 0.0f, 1.0f);
  return t;
}

std::optional<uint32_t> mx_free_slot(const Live& live) {
  // One bit per slot, so kModSlots may not exceed 32. The lowest gap wins: with 0, 1 and 3 taken,
  // the answer is 2.
  uint32_t used = 0;
  for (const dsp::ondril::ModRow& m : live.mods)
    if (m.slot < dsp::ondril::kModSlots) used |= 1u << m.slot;
  for (uint32_t k = 0; k < dsp::ondril::kModSlots; ++k)
    if (!(used & (1u << k))) return k;
  return std::nullopt;
}

float mx_live(const Live& live, const dsp::ondril::ModRow& m) {
  // `mod_rows` keeps both indices within the 23 sources; the guard only keeps a hand-made row safe.
  const auto at = [&](uint32_t s) { return live.vals[std::min<size_t>(s, kSources - 1)]; };
  // A via of 0 means no second source, so it counts as 1. Source 0.8, via 0.5 and amount -0.5 give
  // -0.2.
  const float v = at(m.source) * (m.via > 0 ? at(m.via) : 1.0f) * float(m.amount);
  return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
}

nlohmann::json mx_remove(const Live& live, uint32_t i, std::string_view track) {
  // An index past the rows gives an empty object, which holds no edit.
  if (i >= live.mods.size()) return nlohmann::json::object();
  // The knob menu's removal does the same for the rows of one destination: find this row's
  // place among them.
  const dsp::ondril::ModRow& m = live.mods[i];
  size_t index = 0;
  // For destinations A, B, A, the row at i = 2 gets index 1, because remove_edit counts within one
  // destination.
  for (uint32_t j = 0; j < i; ++j) index += live.mods[j].dest == m.dest;
  return remove_edit(live, m.dest, index, track);
}

nlohmann::json mx_add_edit(uint32_t slot, size_t pick, double depth) {
  // A depth of exactly 0 becomes 0.25, so a new route has an effect at once.
  return {{std::string(dsp::ondril::PARAMS[mx_dst_row(slot)].name), pick},
          {std::string(dsp::ondril::PARAMS[mx_amt_row(slot)].name), depth == 0.0 ? 0.25 : depth}};
}

std::string_view mx_subtitle(uint32_t n, std::span<char, 48> buf) {
  const auto end = fmt::format_to_n(buf.data(), buf.size(), "MODULATION MATRIX  \u00B7  {} OF {}", n, dsp::ondril::kModSlots);
  // end.out stops where writing stopped, so the length stays within buf even if the text was cut.
  // The view points into buf, which must outlive it.
  return {buf.data(), size_t(end.out - buf.data())};
}

std::span<const std::string_view> mx_dest_names() {
  // Built once from slot 0 and used for every slot. The static vector keeps the returned span
  // valid; a row without enum names gives an empty list.
  static const std::vector<std::string_view> names = dsp::ondril::enum_names(mx_dst_row(0)).value_or(std::vector<std::string_view>{});
  return names;
}

std::string_view mx_name(std::string_view prefix, uint32_t slot, std::span<char, 24> buf) {
  // Slots count from 0 but the names count from 1, so slot 0 ends in ".1".
  const auto end = fmt::format_to_n(buf.data(), buf.size(), "{}.{}", prefix, slot + 1);
  return {buf.data(), size_t(end.out - buf.data())};
}

void mx_frame(ui::Painter& p, const MatrixGeom& g, uint32_t n, float scroll) {
  const float y = g.body.min.y + 8;
  auto header = [&](std::string_view t, float x) {
    style::spaced(p, ui::Anchor::left_center(), t, style::TEXT_FAINT, {x, y}, 8.8f, 1.6f);
  };
  header("SOURCE", g.body.min.x + 2);
  if (g.wide) header("\u00D7 VIA", g.via_x + 2);
  header("DESTINATION", g.dst_x + 2);
  header("DEPTH", g.bar_x0 + 2);
  const Rect l = g.list;
  if (n == 0) widgets::text(p, {g.body.min.x + 4, l.min.y + 14}, ui::Anchor::left_center(), kMxEmpty, 11, style::TEXT_FAINT);
  // The scroll track is drawn only when there is a thumb, in a strip 3 to 6 points right of the
  // body.
  if (const std::optional<MxThumb> t = mx_thumb(l, n, scroll)) {
    const float x = g.body.max.x;
    p.rect_filled({{x + 3, l.min.y}, {x + 6, l.max.y}}, 2, style::WELL);
    p.rect_filled({{x + 3, t->top}, {x + 6, t->top + t->height}}, 2, style::LINE_HOT);
  }
}

void mx_row_ground(ui::Painter& p, const MatrixGeom& g, float top, uint32_t i, ui::Color colour) {
  // The band follows the row index i, so the striping stays regular whichever slots are in use.
  if (i % 2 == 0)
    p.rect_filled({{g.body.min.x - 4, top - 1}, {g.body.max.x + 4, top + 25}}, 3, style::at_alpha(style::FILL, 127));
  p.circle_filled({g.body.min.x + 5, top + 12}, 3, colour);
}

void mx_bar(ui::Painter& p, const MatrixGeom& g, float c, double value, ui::Color colour, bool hot,
            std::optional<float> dot) {
  const float x0 = g.bar_x0, x1 = g.bar_x1, w = x1 - x0, mid = (x0 + x1) / 2;
  p.rect_filled({{x0, c - 5}, {x1, c + 5}}, 3, style::WELL);
  // The bar grows from the middle: between x0 = 100 and x1 = 300, a value of -0.5 fills 150 to
  // 200.
  const float end = mid + w * float(std::clamp(value, -1.0, 1.0)) / 2;
  if (end != mid)
    p.rect_filled({{std::min(mid, end), c - 4}, {std::max(mid, end), c + 4}}, 2, hot ? colour : style::at_alpha(colour, 178));
  p.line({mid, c - 7}, {mid, c + 7}, style::TEXT_FAINT, 1);
  // Unlike value, dot is not clamped here; it has to arrive within -1 to 1, as mx_live returns it.
  if (dot) p.circle_filled({mid + w * *dot / 2, c}, 3, style::HIGHLIGHT);
}

void mx_cross(ui::Painter& p, const MatrixGeom& g, float c, bool hot) {
  const float x1 = g.body.max.x;
  const ui::Color col = hot ? kMxRemoveHot : style::TEXT_FAINT;
  p.line({x1 - 12, c - 4}, {x1 - 4, c + 4}, col, 1.2f);
  p.line({x1 - 4, c - 4}, {x1 - 12, c + 4}, col, 1.2f);
}

std::string mx_bar_tip(std::string_view depth, double value) {
  return fmt::format("{}  ({:+.2})\nDrag to change the depth \u00B7 Shift for fine \u00B7 double-click for 0.25", depth, value);
}

void mx_add_frame(ui::Painter& p, const MatrixGeom& g, bool full) {
  const float x0 = g.body.min.x, y1 = g.body.max.y;
  // The half-point offset centres the 1-wide line on a pixel row at a scale of one.
  const float sep = std::trunc(y1 - 30) + 0.5f;
  p.line({x0, sep}, {g.body.max.x, sep}, style::LINE, 1);
  const float mid = (g.add_top + g.add_bottom) / 2;
  if (full)
    widgets::text(p, {x0 + 2, mid}, ui::Anchor::left_center(), kMxFull, 11, style::TEXT_FAINT);
  else
    style::spaced(p, ui::Anchor::left_center(), "ADD", style::ACCENT, {x0 + 2, mid}, 8.8f, 1.6f);
}

void mx_clip(ui::Painter& p, Rect list) {
  // The rows' bands reach 4 points past the body on either side.
  list.min.x -= 4;
  list.max.x += 4;
  // The clip goes to both ImGui's window and the painter. PushClipRect needs a current window,
  // hence the test; passing true intersects with the clip already in force.
  if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->CurrentWindow)
    ImGui::PushClipRect({list.min.x, list.min.y}, {list.max.x, list.max.y}, true);
  p.push_clip(list);
}

void mx_unclip(ui::Painter& p) {
  // Undoes mx_clip in reverse order. The ImGui test is evaluated again here, so the context and
  // current window must be as they were at mx_clip, or the pushes and pops no longer match.
  p.pop_clip();
  if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->CurrentWindow) ImGui::PopClipRect();
}

}  // namespace ondril::modview
