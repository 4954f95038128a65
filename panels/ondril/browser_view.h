#pragma once
// The PRESETS page of the wavetable synth panel: a category sidebar, the search row with its
// tag chips, the scrolling preset list and the detail pane of one preset with Load, Audition and
// the save area. The panel's frame calls `ondril_browser` every frame while the page is shown.
//
// Loading sends "synth_patch", saving "synth_preset_save", a favourite "sound_favorite"
// (favourites.h); an audition asks the engine to play a preset through its preview output
// ("sound_preview" under the reply key "ondril_audition", answered through the panel's frame).
// The arrow, page, Enter and Escape keys are taken from the frame before the search field sees
// them, so the list follows the keys while the field keeps the keyboard.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/model/plugin.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/browser.h"
#include "panels/ondril/favourites.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ui/context.h"
#include "panels/ui/keys.h"

namespace ondril {

inline constexpr std::string_view kAuditionReply = "ondril_audition";
inline constexpr float kRowHeight = 44.0f;
inline constexpr float kCompactRowHeight = 38.0f;

// Leaves the browser (defined with the panel's frame).
template <host::PanelHost H>
void ondril_close_browser(H& host, OndrilUi& st);

// The page's columns: the sidebar (not compact), the list and the detail column (not compact
// and wider than 1080 points), 10 points apart.
struct BrowserGeom {
  std::optional<ui::Rect> sidebar, detail;
  ui::Rect list;
};
BrowserGeom browser_geom(ui::Rect view, bool compact);
// The height of a sidebar row in a section body of this height: clamp((h − 30) / 27, 17, 24).
float sidebar_row_height(float body_height);
// The search well's rectangle in a list column.
ui::Rect search_well(ui::Rect list);

// The name trimmed of white space at both ends.
std::string_view trimmed(std::string_view s);
// The query after a chip click: the tag after one space, or alone when the query is blank.
std::string with_tag(std::string_view query, std::string_view tag);

namespace browser_view {

// The search well with its magnifier and the field for the query (taking the keyboard when the
// browser asks for it): answers whether the text changed.
bool search(const ui::Ui& u, ui::Rect well, browser::Browser& b);
// "{} SHOWN", left-aligned at `at`.
void shown_count(ui::Painter& p, ui::Vec2 at, size_t shown);
// The AUDITION latch: answers whether it was clicked.
bool latch(const ui::Ui& u, ui::Rect r, bool lit);
// The Done button: answers whether it was clicked.
bool done(const ui::Ui& u, ui::Rect r);
// The empty list's message of the category.
void empty_list(ui::Painter& p, ui::Rect list, browser::Cat c);

// The sidebar's section: draws it and answers the category clicked.
std::optional<browser::Cat> sidebar(const ui::Ui& u, ui::Rect r, const browser::Browser& b);

// The compact category drop-down: answers the category chosen.
std::optional<browser::Cat> category_dropdown(const ui::Ui& u, ui::Rect r, browser::Cat cat);

// The tag chips in a row starting at `r.min`, up to `right`: answers the tag clicked.
std::optional<std::string> chips(const ui::Ui& u, ui::Rect r, float right, const browser::Browser& b);

// One preset row: what the pointer did there.
struct RowHit {
  bool star = false, clicked = false, double_clicked = false;
};
// The pointer counts only inside `list`, where the row is seen.
RowHit row(const ui::Ui& u, ui::Rect r, ui::Rect list, const browser::Entry& e, size_t index, bool selected, bool fav,
           bool loaded, bool compact);

// The empty list's message of a category.
std::string_view empty_message(browser::Cat c);
// The scroll track and thumb of a list `rows_height` high scrolled by `scroll`.
void scroll_track(ui::Painter& p, ui::Rect list, float rows_height, float scroll);

// The detail pane's section: what was clicked there.
struct DetailHit {
  bool star = false, load = false, audition = false, save = false;
};
DetailHit detail(const ui::Ui& u, ui::Rect r, OndrilUi& st, const browser::Entry* e);

}  // namespace browser_view

// Stops a playing preview, drops a pending audition and loads the preset on the track.
template <host::PanelHost H>
void ondril_load(H& host, OndrilUi& st, std::string_view track, std::string_view name) {
  browser::Browser& b = st.browser;
  if (b.previewing) {
    host.command("sound_preview_stop", nlohmann::json::object());
    b.previewing = false;
  }
  b.pending_audition.reset();
  host.command("synth_patch", nlohmann::json{{"track", std::string(track)}, {"preset", std::string(name)}});
}

// The detail pane of the selected preset (or the loaded one) with its actions.
template <host::PanelHost H>
void ondril_preset_detail(H& host, const ui::Ui& u, OndrilUi& st, ui::Rect r, std::string_view track) {
  browser::Browser& b = st.browser;
  const browser::Entry* e = nullptr;
  if (b.sel && *b.sel < b.shown.size()) {
    e = &b.entries[b.shown[*b.sel]];
  } else {
    const auto it = std::find_if(b.entries.begin(), b.entries.end(),
                                 [&](const browser::Entry& x) { return x.name == st.derived.preset; });
    if (it != b.entries.end()) e = &*it;
  }
  const browser_view::DetailHit hit = browser_view::detail(u, r, st, e);
  if (e && hit.star) ondril_set_fav(host, st, e->name, !b.is_fav(e->name));
  if (e && hit.load) ondril_load(host, st, track, e->name);
  if (e && hit.audition) {
    b.pending_audition = e->name;
    b.audition_due = host.now();
  }
  if (hit.save) {
    const std::string name(trimmed(st.save_name));
    if (name.empty()) return;
    const std::optional<host::Outcome> out =
        host.command("synth_preset_save", nlohmann::json{{"track", std::string(track)}, {"name", name}});
    // A refused save keeps what the user typed and the category (the status line says why).
    if (out && out->is_error()) return;
    st.save_name.clear();
    b.browser_ready = false;
    b.cat = {browser::Cat::User};
  }
}

// One frame of the PRESETS page in `r`.
template <host::PanelHost H>
void ondril_browser(H& host, const ui::Ui& u, OndrilUi& st, ui::Rect r, std::string_view track,
                    const model::Plugin& model, bool compact) {
  (void)model;
  browser::Browser& b = st.browser;
  ui::Painter& p = u.painter();
  const std::string& loaded = st.derived.preset;
  const float rh = compact ? kCompactRowHeight : kRowHeight;

  if (!b.browser_ready) {
    b.build();
    b.focus_search = true;
    b.refilter();
    b.sel.reset();
    for (size_t i = 0; i < b.shown.size(); ++i)
      if (b.entries[b.shown[i]].name == loaded) {
        b.sel = i;
        b.scroll = std::max(float(i) * kRowHeight - 120.0f, 0.0f);
        break;
      }
  }
  ondril_fav_load(host, st);

  const BrowserGeom g = browser_geom(r, compact);
  if (g.sidebar)
    if (const std::optional<browser::Cat> c = browser_view::sidebar(u, *g.sidebar, b)) {
      b.cat = *c;
      b.scroll = 0;
      b.sel.reset();
    }
  b.refilter();

  const ui::Rect body = style::section(p, g.list, "", "", style::ACCENT);
  // The keys are the browser's before any field of the page sees them.
  const ui::TakenKeys keys({ui::Key::Up, ui::Key::Down, ui::Key::PageUp, ui::Key::PageDown, ui::Key::Enter,
                            ui::Key::Escape});

  // The search row.
  const ui::Rect well = search_well(g.list);
  const float cy = well.centre().y;
  if (browser_view::search(u, well, b)) {
    b.scroll = 0;
    b.sel.reset();
    b.refilter();
  }
  float x = well.max.x + 12;
  if (compact) {
    if (const std::optional<browser::Cat> c = browser_view::category_dropdown(u, {{x, cy - 11}, {x + 100, cy + 11}}, b.cat)) {
      b.cat = *c;
      b.scroll = 0;
      b.sel.reset();
      b.refilter();
    }
    x += 108;
  }
  browser_view::shown_count(p, {x, cy}, b.shown.size());
  if (g.list.width() > 520) {
    const ui::Rect latch{{g.list.max.x - 10 - 112, cy - 11}, {g.list.max.x - 10, cy + 11}};
    if (browser_view::latch(u, latch, !b.auto_off)) b.auto_off = !b.auto_off;
    if (g.list.width() > 620 && browser_view::done(u, {{latch.min.x - 8 - 72, cy - 11}, {latch.min.x - 8, cy + 11}})) {
      ondril_close_browser(host, st);
      return;
    }
  }

  // The tag chips, then the list below them.
  float list_top = well.max.y + 8 + 2;
  if (!compact && !b.chips.empty()) {
    const ui::Rect chip_row{{well.min.x, well.max.y + 8}, {g.list.max.x - 10, well.max.y + 28}};
    if (const std::optional<std::string> tag = browser_view::chips(u, chip_row, chip_row.max.x, b)) {
      b.query = with_tag(b.query, *tag);
      b.scroll = 0;
      b.sel.reset();
      b.refilter();
    }
    list_top = chip_row.min.y + 28;
  }
  const ui::Rect list{{body.min.x, list_top}, body.max};
  const float list_h = std::max(list.height(), 0.0f);
  const size_t rows = b.shown.size();

  // Key moves, scrolling just enough to show the row.
  const int step = (keys.pressed(ui::Key::Down) ? 1 : 0) - (keys.pressed(ui::Key::Up) ? 1 : 0) +
                   (keys.pressed(ui::Key::PageDown) ? 10 : 0) - (keys.pressed(ui::Key::PageUp) ? 10 : 0);
  if (step != 0 && rows > 0) {
    const long long from = b.sel ? (long long)(*b.sel) + step : 0;
    b.sel = size_t(std::clamp<long long>(from, 0, (long long)rows - 1));
    const float top = float(*b.sel) * rh;
    if (top < b.scroll) b.scroll = top;
    else if (top + rh > b.scroll + list_h) b.scroll = top + rh - list_h;
  }
  if (keys.pressed(ui::Key::Enter) && b.sel && *b.sel < rows) ondril_load(host, st, track, b.entries[b.shown[*b.sel]].name);
  if (keys.pressed(ui::Key::Escape)) {
    ondril_close_browser(host, st);
    return;
  }

  // The wheel over the list, then the scroll's range.
  const ui::Input& in = u.input();
  if (in.pointer && list.contains(*in.pointer)) b.scroll -= in.smooth_scroll.y;
  const float max_scroll = std::max(rh * float(rows) - list_h, 0.0f);
  b.scroll = std::clamp(std::isfinite(b.scroll) ? b.scroll : 0.0f, 0.0f, max_scroll);

  // The visible rows.
  std::optional<std::string> star;
  std::optional<size_t> clicked;
  bool load = false;
  p.push_clip(list);
  const size_t first = size_t(std::floor(b.scroll / rh));
  const size_t last = std::min(size_t(std::floor((b.scroll + list_h) / rh)), rows);
  for (size_t i = first; i < last; ++i) {
    const browser::Entry& e = b.entries[b.shown[i]];
    const float top = list.min.y + rh * float(i) - b.scroll;
    const ui::Rect row{{list.min.x, top}, {list.max.x - 8, top + rh - 3}};
    const browser_view::RowHit hit =
        browser_view::row(u, row, list, e, i, b.sel == i, b.is_fav(e.name), e.name == loaded, compact);
    if (hit.star) star = e.name;
    else if (hit.double_clicked) clicked = i, load = true;
    else if (hit.clicked && !load) clicked = i;
  }
  p.pop_clip();
  if (star) {
    ondril_set_fav(host, st, *star, !b.is_fav(*star));
  } else if (clicked) {
    b.sel = *clicked;
    if (load) ondril_load(host, st, track, b.entries[b.shown[*clicked]].name);
  }
  if (rows == 0) browser_view::empty_list(p, list, b.cat);
  if (rh * float(rows) > list_h) browser_view::scroll_track(p, list, rh * float(rows), b.scroll);

  if (g.detail) ondril_preset_detail(host, u, st, *g.detail, track);

  // The pending audition goes out once its time has come and no other awaits its answer.
  if (b.pending_audition) {
    if (host.now() >= b.audition_due && !b.audition_pending) {
      const std::string name = std::move(*b.pending_audition);
      b.pending_audition.reset();
      b.audition_pending = b.previewing = true;
      host.request(kAuditionReply, "sound_preview",
                   nlohmann::json{{"id", std::string(browser::kFavPrefix) + name}, {"level_db", -8}});
    } else {
      // Frames run at a steady rate in the editor, so the next one comes well within 60 ms.
      u.request_repaint();
    }
  }
}

}  // namespace ondril
