/*
 * Each call to tb_browser draws the whole browser and handles its input in one pass. The header's
 * tabs and search and the category chips change the panel state first, so the rows that kit_rows
 * then builds from the stored answer already follow them. The list and the details strip work on
 * that one vector, by index or pointer, and it is gone when the call returns. A double click or
 * the action button only notes a row; browser_act runs on it after the drawing is done, sending a
 * command and changing the state.
 */
#pragma once
// The kit browser: the installed kits and the downloadable packs by tab, category chip and
// search, a scrolled list with install progress, the details and credits of the entry picked,
// loading a kit, starting a pack download, and saving the loaded kit as a kit of the user's own.
// Everything it knows comes from the stored `tamblo_kits` answer; everything it changes goes out
// as drum commands through the host. It keeps nothing beyond the panel state's fields.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/util/utf8.h"
#include "panels/kit/choice.h"
#include "panels/tamblo/browser_list.h"
#include "panels/tamblo/draw.h"
#include "panels/tamblo/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"
#include "panels/wx/search.h"

namespace panels::tamblo {

// Asks for the kit list ("tb_kits") unless a request is out.
template <class H>
void tb_refresh_kits(H& host, TambloUi& s, bool online);

namespace detail {

// What a double click on a row and the action button do: start the pack's download and renew
// the list (Download tab), or load the kit and close the browser (Installed tab).
template <class H>
void browser_act(H& host, TambloUi& s, const KitEntry& e, std::string_view track) {
  // The list is asked for right after the install command because tb_browser keeps renewing it
  // only once the stored answer has something under "installing"; without this request the new
  // download could stay unseen.
  if (s.download_tab) {
    host.command("tamblo_pack_install", nlohmann::json{{"id", e.id}, {"wait", false}});
    tb_refresh_kits(host, s, false);
  } else {
    // A kit is loaded by its path, while a pack above is named by its id.
    host.command("tamblo_kit_load", nlohmann::json{{"kit", e.path}, {"track", std::string(track)}});
    s.browser_open = false;
  }
}

// Trims white space from both ends.
inline std::string_view trimmed(std::string_view t) {
  // The result is a view into `t`, so it must not outlive or survive a change of that text. For "
  // My kit " the first kept character is at 2 and the last at 7, which gives 7 - 2 + 1 = 6
  // characters.
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const size_t a = t.find_first_not_of(kSpace);
  // Text that is empty or all white space ends here, so the search for the last character below
  // always finds one.
  if (a == std::string_view::npos) return {};
  return t.substr(a, t.find_last_not_of(kSpace) - a + 1);
}

}  // namespace detail

// The kit browser over `rect` (`current`: the loaded kit's id, empty without one).
template <class H>
void tb_browser(H& host, const ui::Ui& ui, TambloUi& s, ui::Rect rect, std::string_view track, std::string_view current) {
  using Json = nlohmann::json;
  ui::Painter& p = ui.painter();
  const ui::Color accent = palette::kTambloAccent;
  // Everything is placed at fixed offsets from these edges: the chips and the save box fill the
  // column from L + 8 to L + 148, and the list and details start at L + 158.
  const float L = rect.min.x, T = rect.min.y, R = rect.max.x, B = rect.max.y;

  // Following installs: renew the list at most every half second while any runs.
  if (kits_installing(s.kits)) {
    // The repaint request below keeps frames coming while an install runs; without it this time
    // check would wait for the next input and the progress bars would stand still.
    if (host.now() - s.kits_asked_at > 0.5) tb_refresh_kits(host, s, false);
    ui.request_repaint();
  }

  // The frame and header.
  p.rect_filled(rect, 3.0f, palette::kTambloCard);
  p.rect(rect, 3.0f, palette::kTambloLine, 1.0f);
  label(p, ui::Anchor::left_center(), "KITS", palette::kTextFaint, {L + 10, T + 12.5f});
  {
    const ui::Rect cb{{R - 64, T + 4}, {R - 8, T + 22}};
    ui.expose("tb_browser_close", cb);
    const ui::Response resp = ui::sense(ui, cb, ui.make_id("tb_browser_close"), ui::Focus::Take);
    wx::tbtn_at(ui, cb, resp, "Close", false, accent);
    // Without a loaded kit the click is ignored and the browser stays open, so the user has to
    // pick a kit first.
    if (resp.clicked && !current.empty()) s.browser_open = false;
  }
  {
    const ui::Rect tr{{L + 158, T + 24}, {L + 378, T + 46}};
    // The control is 220 points wide, and each tab is exposed as one half of 110.
    ui.expose("tb_tabs:0", {tr.min, {tr.min.x + 110, tr.max.y}});
    ui.expose("tb_tabs:1", {{tr.min.x + 110, tr.min.y}, tr.max});
    if (std::optional<size_t> pick = ::kit::segmented(ui, tr, "tb_tabs", {"Installed", "Download"}, s.download_tab ? 1 : 0,
                                                      accent)) {
      s.download_tab = *pick == 1;
      // The two tabs list different arrays of the answer, so a pick made in one is not carried
      // into the other.
      s.picked_kit.reset();
      // Only the first switch to Download asks with `online` true; while online_asked stays set,
      // later switches use the list already stored.
      if (s.download_tab && !s.online_asked) {
        s.online_asked = true;
        tb_refresh_kits(host, s, true);
      }
    }
    const ui::Rect sr{{L + 388, T + 24}, {R - 8, T + 46}};
    ui.expose("tb_search", sr);
    wx::search_field(ui, sr, ui.make_id("tb_search"), s.search, "Search kits, tags\u2026");
  }

  // The category chips.
  for (unsigned i = 0; i < kKitCategories.size(); ++i) {
    // Chips are 24 points tall at a step of 26, leaving gaps of 2: chip 0 starts at T + 54 and
    // chip 6 at T + 210.
    const float top = T + 54 + 26 * float(i);
    const ui::Rect cr{{L + 8, top}, {L + 148, top + 24}};
    ui.expose(fmt::format("tb_cat:{}", i), cr);
    const ui::Response resp = ui::sense(ui, cr, ui.make_id("tb_cat", i));
    const bool on = i == s.category;
    if (on)
      p.rect_filled(cr, 3.0f, palette::kTambloPicked);
    else if (resp.hovered)
      p.rect_filled(cr, 3.0f, palette::kTambloHover);
    if (on) p.rect_filled({cr.min, {L + 10, cr.max.y}}, 0.0f, accent);
    widgets::text(p, {L + 18, top + 12}, ui::Anchor::left_center(), kKitCategories[i].label, 11.5f,
                  on ? palette::kText : palette::kTextDim);
    // The highlight above was already drawn from the old category, so it moves on the next frame,
    // while the rows below use the new one at once.
    if (resp.clicked) s.category = i;
  }

  // The list.
  const ui::Rect well{{L + 158, T + 54}, {R - 8, B - 80}};
  p.rect_filled(well, 4.0f, palette::kTambloWell);
  // These are copies made for this call. `act` and `shown` refer into this vector, so it must not
  // be changed or re-sorted further down.
  const std::vector<KitEntry> rows = kit_rows(s.kits, s.download_tab, s.category, s.search);
  const float visible = well.height();
  // The wheel moves the list only while the pointer is over the well.
  if (ui.input().pointer && well.contains(*ui.input().pointer)) s.list_scroll -= ui.input().smooth_scroll.y;
  const KitScroll sc0 = kit_scroll(rows.size(), visible, s.list_scroll);
  // Clamping on each call also covers a list that got shorter through a tab, chip or search
  // change. With 20 rows in 300 points the content is 880 and the largest scroll 580; if a search
  // leaves 5 rows, 220 points fit and the scroll returns to 0.
  s.list_scroll = std::clamp(s.list_scroll, 0.0f, sc0.max);
  const float x0 = L + 159, x1 = R - 9;
  const ui::Rect inner{{x0, well.min.y + 1}, {x1, well.max.y - 1}};
  // Index into `rows` of the entry to act on, set by a double click or by the action button and
  // used once at the end.
  std::optional<size_t> act;
  p.push_clip(inner);
  for (size_t k = 0; k < rows.size(); ++k) {
    const float top = well.min.y + kKitRow * float(k) - s.list_scroll, bottom = top + kKitRow;
    // Rows wholly outside the well are neither drawn nor sensed, which keeps long lists cheap.
    if (bottom <= well.min.y || top >= well.max.y) continue;
    const KitEntry& e = rows[k];
    const ui::Rect row{{x0, top}, {x1, bottom}};
    // The sensed area is cut to the visible part of the row; otherwise a half-scrolled row would
    // take clicks meant for the header or the details strip.
    const ui::Rect sensed{{x0, std::max(top, inner.min.y)}, {x1, std::min(bottom, inner.max.y)}};
    ui.expose(fmt::format("tb_row:{}", e.id), sensed);
    // The tab is part of the widget id, so a kit present in both tabs does not share its
    // interaction state between them.
    const ui::Response resp = ui::sense(ui, sensed, ui.make_id("tb_row", e.id, s.download_tab));
    if (s.picked_kit && *s.picked_kit == e.id)
      p.rect_filled(row, 0.0f, palette::kTambloPicked);
    else if (resp.hovered)
      p.rect_filled(row, 0.0f, palette::kTambloHover);
    p.rect_filled({{x0, bottom - 1}, {x1, bottom}}, 0.0f, palette::kTambloCard);
    p.rect_filled({{x0 + 8, top + 10}, {x0 + 11, top + 34}}, 1.0f, accent);
    const ui::Rect nr = widgets::text(p, {x0 + 20, top + 14}, ui::Anchor::left_center(), e.name, 12.5f, palette::kText);
    const ui::Rect cr = widgets::caps(p, {nr.max.x + 10, top + 14}, ui::Anchor::left_center(), utf8::upper(e.category), accent);
    if (!s.download_tab && !current.empty() && e.id == current)
      widgets::caps(p, {cr.max.x + 10, top + 14}, ui::Anchor::left_center(), "LOADED", accent);
    // The text stops at x1 - 130, 8 points short of the progress bar that begins at x1 - 122.
    widgets::text_clipped(p, {{x0 + 20, top + 24}, {x1 - 130, bottom - 4}}, kit_second_line(e), palette::kTextDim, 10.5f);
    widgets::num(p, {x1 - 12, top + 14}, ui::Anchor::right_center(), kit_size_text(e), 9.5f, palette::kTextFaint);
    // The lookup goes by id on either tab. The bar is 110 points wide, so a share of 0.25 fills
    // 27.5 of them.
    if (const Json* inst = kit_install(s.kits, e.id)) {
      p.rect_filled({{x1 - 122, top + 26}, {x1 - 12, top + 31}}, 2.0f, palette::kTambloButton);
      const float f = install_fraction(*inst);
      if (f > 0) p.rect_filled({{x1 - 122, top + 26}, {x1 - 122 + 110 * f, top + 31}}, 2.0f, accent);
    }
    if (resp.clicked) s.picked_kit = e.id;
    if (resp.double_clicked) act = k;
  }
  p.pop_clip();
  // A pending request is tested first, so an empty list is not reported as final while an answer
  // is still due.
  if (rows.empty())
    widgets::text(p, well.centre(), ui::Anchor::center(),
                  s.kits_pending   ? "Looking\u2026"
                  : s.download_tab ? "Nothing to download right now. Packs appear here when the library is online."
                                   : "No kits here yet. The Download tab lists packs.",
                  11.5f, palette::kTextFaint);
  const KitScroll sc = kit_scroll(rows.size(), visible, s.list_scroll);
  if (sc.max > 0)
    p.rect_filled({{R - 12, well.min.y + sc.thumb_y}, {R - 8, well.min.y + sc.thumb_y + sc.thumb}}, 2.0f,
                  palette::kTambloButtonHover);
  // The outlines come after the rows and the thumb so that they lie on top of them.
  p.rect(well, 4.0f, palette::kOutline, 1.0f);
  p.rect({{well.min.x - 1, well.min.y - 1}, {well.max.x + 1, well.max.y + 1}}, 5.0f, palette::kEdge, 1.0f);

  // The details strip.
  const float D = B - 72;
  const KitEntry* shown = nullptr;
  // Searches only the filtered rows, so an entry hidden by the chip or the search is not found;
  // with equal ids the first one wins.
  auto first_of = [&](std::string_view id) -> const KitEntry* {
    for (const KitEntry& e : rows)
      if (e.id == id) return &e;
    return nullptr;
  };
  if (s.picked_kit) shown = first_of(*s.picked_kit);
  // When nothing picked is visible, the Installed tab falls back to the loaded kit; the Download
  // tab shows the hint instead.
  if (!shown && !s.download_tab && !current.empty()) shown = first_of(current);
  if (!shown) {
    widgets::text(p, {L + 158, D + 14}, ui::Anchor::left_center(),
                  "Double-click a kit to load it. Credits and licences show here.", 11.0f, palette::kTextFaint);
  } else {
    widgets::text(p, {L + 158, D + 9}, ui::Anchor::left_center(), shown->name, 12.5f, palette::kText);
    widgets::text_clipped(p, {{L + 158, D + 19}, {R - 148, D + 37}}, shown->about, palette::kTextDim, 11.0f);
    widgets::text_clipped(p, {{L + 158, D + 38}, {R - 148, D + 56}}, kit_credit_line(*shown), palette::kTextFaint, 10.5f);
    // Busy is judged on the Download tab only; an installed kit keeps its load caption even if its
    // id is being installed.
    const bool busy = s.download_tab && kit_install(s.kits, shown->id);
    const std::string_view caption = s.download_tab ? (busy ? "Downloading\u2026" : "Download")
                                      : shown->id == current && !current.empty() ? "Reload kit"
                                                                                 : "Load kit";
    const ui::Rect ar{{R - 134, D + 14}, {R - 8, D + 42}};
    ui.expose("tb_act", ar);
    // `shown` points into `rows`, so the subtraction yields its index. A double click noted in the
    // same frame takes precedence.
    if (wx::button_at(ui, ar, "tb_act", shown->id, caption, wx::kNoIcon, wx::Tone::Secondary, !busy).clicked && !act)
      act = size_t(shown - rows.data());
  }

  // Save as a kit.
  if (!s.download_tab && !current.empty()) {
    widgets::caps(p, {L + 10, B - 67}, ui::Anchor::left_center(), "SAVE AS A KIT", palette::kTextFaint);
    const ui::Rect fr{{L + 8, B - 60}, {L + 148, B - 38}};
    p.rect_filled(fr, 3.0f, palette::kTambloWell);
    p.rect(fr, 3.0f, palette::kTambloLine, 1.0f);
    ui.expose("tb_save_name", fr);
    wx::text_edit(ui, {{fr.min.x + 6, fr.min.y}, {fr.max.x - 6, fr.max.y}}, ui.make_id("tb_save_name"), s.save_name,
                  "Name", 11.0f, palette::kTextFaint);
    // The name is copied because trimmed returns a view into save_name, which is cleared below
    // before the request is built.
    const std::string name(detail::trimmed(s.save_name));
    if (wx::button_at(ui, {{L + 8, B - 32}, {L + 148, B - 10}}, "tb_save", "Save kit", wx::kNoIcon, wx::Tone::Primary,
                      !name.empty())
            .clicked) {
      s.save_name.clear();
      host.request("tb_save", "tamblo_kit_save", Json{{"name", name}, {"track", std::string(track)}});
    }
  }

  // Acting last keeps browser_open and the list request from changing state halfway through the
  // drawing. The tab has not changed since `rows` was built, so browser_act reads the row under
  // the right tab.
  if (act) detail::browser_act(host, s, rows[*act], track);
}

}  // namespace panels::tamblo
