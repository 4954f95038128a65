/*
 * Draws one frame of the browser and acts on its input along the way. The search field and mood
 * chips write into st first; set_filter and browse then turn that state into the counts and the
 * shown list, so both take effect in the same frame. Genre clicks come after the filtering and
 * change the list on the next frame. Search, mood, genre, scroll and the open flag live in st
 * between frames, while a set is loaded by a host command and st.current is only read here.
 */
#pragma once
// The chord panel's set browser: over the whole body while it is open, a search field, the mood
// chips and the Close button in the card's title band, the genre column with its counts, and the
// grid of the sets that pass the filters. A click on a set loads it through "lumare_set"; a
// double click also closes the browser.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/lumare/library.h"
#include "panels/host/panel_host.h"
#include "panels/lumare/browser_model.h"
#include "panels/lumare/draw.h"
#include "panels/lumare/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/scroll.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"
#include "panels/wx/search.h"

namespace lumare {

// `body` is the body rectangle (x0 + 8, T)-(x1 - 8, B).
template <host::PanelHost H>
void lm_browser(H& host, const ui::Ui& ui, ui::Rect body, std::string_view track, LumareUi& st) {
  ui::Painter& p = ui.painter();
  // body is inset by 8 on each side; undoing that lets the title band offsets count from the outer
  // edges.
  const float x0 = body.min.x - 8, x1 = body.max.x + 8, T = body.min.y;
  const ui::Rect c = card(p, body, "CHORD SETS", palette::kLumareOrange);

  // The search field, capped before it filters.
  const ui::Rect field{{x0 + 118, T + 3}, {x0 + 338, T + 21}};
  ui.expose("lm_search", field);
  wx::search_field(ui, field, ui.make_id("lm_search"), st.set_search, "Search name, genre, mood");
  // This bounds the text kept in st; set_filter caps its own copy as well.
  cap_text(st.set_search, kSearchCap);

  // Close.
  const ui::Rect close{{x1 - 74, T + 3}, {x1 - 16, T + 21}};
  ui.expose("lm_close", close);
  const ui::Response cr = ui::sense(ui, close, ui.make_id("lm_close"), ui::Focus::Take);
  wx::tbtn_at(ui, close, cr, "Close", false, palette::kLumareOrange);
  // Only the flag changes here, so the rest of the browser is still drawn in this frame.
  if (cr.clicked) st.browser_open = false;

  // The mood chips; the first that would pass x1 - 84 and the rest are left out.
  float x = x0 + 352;
  for (size_t i = 0; i < kMoods.size(); ++i) {
    const float w = widgets::text_width(p, kMoods[i], 10.0f) + 14;
    // Stopping, not skipping, keeps the visible chips an unbroken run from the first mood. The
    // limit leaves 10 units before the Close button at x1 - 74.
    if (x + w > x1 - 84) break;
    const ui::Rect chip{{x, T + 4}, {x + w, T + 20}};
    ui.expose(fmt::format("lm_mood.{}", i), chip);
    const ui::Response r = ui::sense(ui, chip, ui.make_id("lm_mood", int(i)));
    const bool on = st.mood == i;
    p.rect_filled(chip, 8.0f, on ? palette::kLumareMoodOn : r.hovered ? palette::kControlHover : palette::kControl);
    widgets::text(p, chip.centre(), ui::Anchor::center(), kMoods[i], 10.0f, on ? palette::kText : palette::kTextDim);
    if (r.clicked) {
      // A click on the active chip clears the mood, so at most one is set. The scroll returns to
      // the top because the list under it changes.
      st.mood = on ? std::nullopt : std::optional<size_t>(i);
      st.set_scroll = 0;
    }
    x += w + 4;
  }

  const SetFilter f = set_filter(st);
  const Browse found = browse(f);
  const auto& rows = genre_rows();
  // A stored row past the end falls back to row 0, as in set_filter, so the highlighted row and
  // the listed sets agree.
  const size_t selected = st.genre_row < rows.size() ? st.genre_row : 0;

  // The genre column.
  const float rh = std::clamp((c.max.y - c.min.y - 4) / float(rows.size()), 14.0f, 22.0f);
  // The rows share the card's height within 14 to 22 units each: 10 rows in a card 204 high are 20
  // apart. There is always at least the "all" row, so the division holds.
  for (size_t k = 0; k < rows.size(); ++k) {
    const ui::Rect row{{c.min.x, c.min.y + float(k) * rh}, {c.min.x + 112, c.min.y + float(k) * rh + rh - 2}};
    ui.expose(fmt::format("lm_gen.{}", k), row);
    const ui::Response r = ui::sense(ui, row, ui.make_id("lm_gen", int(k)));
    // The count follows the mood and search but not the chosen genre, so it tells what a switch to
    // this row would list.
    const size_t n = found.counts[k];
    if (k == selected)
      p.rect_filled(row, 3.0f, palette::kLumareGenreOn);
    else if (r.hovered)
      p.rect_filled(row, 3.0f, palette::kControl);
    std::string word = rows[k];
    // The cast is needed because toupper is undefined for negative char values, which bytes above
    // 127 can be.
    for (char& ch : word) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const float cy = row.centre().y;
    widgets::caps(p, {c.min.x + 8, cy}, ui::Anchor::left_center(), word,
                  k == selected ? palette::kText : n == 0 ? palette::kTextFaint : palette::kTextDim);
    widgets::text(p, {c.min.x + 112, cy}, ui::Anchor::right_center(), uint64_t(n), 9.5f, palette::kTextFaint);
    if (r.clicked) {
      st.genre_row = k;
      st.set_scroll = 0;
    }
  }

  // The grid.
  const std::vector<size_t>& shown = found.shown;
  widgets::caps(p, {x0 + 105, T + 12.5f}, ui::Anchor::right_center(), std::to_string(shown.size()), palette::kTextFaint);
  const ui::Rect grid{{c.min.x + 130, c.min.y}, c.max};
  const SetGrid g = set_grid(grid.width(), shown.size());
  // This comes before the cells are laid out, since each one's y subtracts st.set_scroll.
  ui::list_scroll(ui, grid, st.set_scroll, g.content, {.yield_to_layers = true});
  const auto& sets = library::sets();
  p.push_clip(grid);
  for (size_t k = 0; k < shown.size(); ++k) {
    // Cells fill row by row: with 2 columns, k = 5 lands in column 1 of row 2, 140 units below the
    // unscrolled top.
    const float cx = grid.min.x + float(k % g.columns) * (g.cell_w + kCellGap);
    const float cy = grid.min.y + kCellStep * float(k / g.columns) - st.set_scroll;
    const ui::Rect cell{{cx, cy}, {cx + g.cell_w, cy + kCellH}};
    // Cells wholly outside the grid cost no text layout and take no input.
    if (cell.max.y <= grid.min.y || cell.min.y >= grid.max.y) continue;
    const library::SetDef& s = sets[shown[k]];
    // The clip below cuts only the painting, so the hit area is cut to the grid by hand; otherwise
    // a half-scrolled cell would take clicks outside it.
    const ui::Rect hit{{cell.min.x, std::max(cell.min.y, grid.min.y)}, {cell.max.x, std::min(cell.max.y, grid.max.y)}};
    ui.expose("lm_set." + s.name, hit);
    // The id holds the name as well as the position, so when a filter puts another set at position
    // k, it does not inherit the former one's id.
    const ui::Response r = ui::sense(ui, hit, ui.make_id("lm_set", int(k), std::string_view(s.name)));
    // Both sides are library indices; k is only a place in the filtered list.
    const bool current = st.current == shown[k];
    if (current) {
      p.rect_filled(cell, 4.0f, palette::kLumareCurrent);
      p.rect(cell.inset(0.5f), 4.0f, palette::kLumareOrange, 1.0f);
    } else {
      p.rect_filled(cell, 4.0f, r.hovered ? palette::kControlHover : palette::kControl);
    }
    const ui::Rect name = widgets::text(p, {cx + 9, cy + 12}, ui::Anchor::left_center(), s.name, 12.5f, palette::kText);
    const SetLines& lines = set_lines(shown[k]);
    // The meta line gets whatever width the name leaves and is dropped when nothing remains after
    // a gap of 8.
    const float right = cell.max.x - 6;
    if (right > name.max.x + 8)
      widgets::text_clipped(p, {{name.max.x + 8, cy + 4}, {right, cy + 20}}, lines.meta, palette::kTextFaint, 9.5f);
    widgets::text_clipped(p, {{cx + 9, cy + 21}, {right, cy + 38}}, s.about, palette::kTextDim, 10.5f);
    widgets::text_clipped(p, {{cx + 9, cy + 39}, {right, cy + 64}}, lines.chords, palette::kLumareChords, 11.0f);
    if (r.clicked || r.double_clicked) {
      // The load depends on clicked alone, so a double click by itself closes the browser without
      // sending the command.
      if (r.clicked) host.command("lumare_set", nlohmann::json{{"track", std::string(track)}, {"set", s.name}});
      if (r.double_clicked) st.browser_open = false;
    }
  }
  p.pop_clip();
}

}  // namespace lumare
