#pragma once
// The chord panel's PROGRESSIONS card: genre chips, a search field, and the library's named
// progressions that pass them, each with its chords realised in a key fitted to the device's key,
// a play button that auditions it through the track's instrument ("lumare_audition") and a link
// to the workstation, where a progression is written into a clip.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/lumare/library.h"
#include "engine/lumare/setup.h"
#include "engine/lumare/theory.h"
#include "panels/host/link.h"
#include "panels/host/open_url.h"
#include "panels/host/panel_host.h"
#include "panels/lumare/browser_model.h"
#include "panels/lumare/draw.h"
#include "panels/lumare/state.h"
#include "panels/theme/palette.h"
#include "panels/ui/context.h"
#include "panels/ui/scroll.h"
#include "panels/ui/focus.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/button.h"
#include "panels/wx/search.h"

namespace lumare {

// "all" and every genre of the libraries.
const std::vector<std::string>& prog_chips();
// The genre in force: the one picked here, else the current set's.
std::string prog_genre_in_force(const LumareUi& st);
// The library indices of the progressions listed: a search looks through every genre; without
// one, the genre in force unless it is "all".
std::vector<size_t> prog_list(const LumareUi& st);
// Columns of the list: clamp(floor(width / 420), 1, 3).
size_t prog_columns(float width);
// The progression's chord names in the key fitted to the device's key, joined by two blanks.
std::string prog_chords(size_t index, const Derived& d);
// The workstation's address for the link buttons (a setting), none when it may not be opened.
const std::optional<std::string>& workstation_address();

inline constexpr float kProgStep = 44, kProgH = 40;

template <host::PanelHost H>
void lm_progressions(H& host, const ui::Ui& ui, ui::Rect rect, std::string_view track, LumareUi& st) {
  ui::Painter& p = ui.painter();
  const float x0 = rect.min.x - 8, x1 = rect.max.x + 8, Y = rect.min.y;
  const ui::Rect c = card(p, rect, "PROGRESSIONS", palette::kLumareGreen);

  // Genre chips.
  const std::string genre = library::norm(prog_genre_in_force(st));
  float x = x0 + 138;
  for (const std::string& chip : prog_chips()) {
    const float w = widgets::text_width(p, chip, 10.0f) + 14;
    if (x + w > x1 - 216) break;
    const ui::Rect r{{x, Y + 4}, {x + w, Y + 20}};
    ui.expose("lm_pg." + chip, r);
    const ui::Response resp = ui::sense(ui, r, ui.make_id("lm_pg", std::string_view(chip)));
    const bool on = library::norm(chip) == genre;
    p.rect_filled(r, 8.0f, on ? palette::kLumareGenreChip : resp.hovered ? palette::kControlHover : palette::kControl);
    widgets::text(p, r.centre(), ui::Anchor::center(), chip, 10.0f, on ? palette::kText : palette::kTextDim);
    if (resp.clicked) {
      st.prog_genre = chip;
      st.prog_scroll = 0;
    }
    x += w + 4;
  }

  // Search, capped before it filters.
  const ui::Rect field{{x1 - 208, Y + 3}, {x1 - 16, Y + 21}};
  ui.expose("lm_psearch", field);
  wx::search_field(ui, field, ui.make_id("lm_psearch"), st.prog_search, "Search: ii-V, royal road, sad \xE2\x80\xA6");
  cap_text(st.prog_search, kSearchCap);

  const std::vector<size_t> list = prog_list(st);
  const float cw = c.width();
  const size_t cols = prog_columns(cw);
  const size_t rows = (list.size() + cols - 1) / cols;
  const float w = (cw - 6 * float(cols - 1)) / float(cols);
  ui::list_scroll(ui, c, st.prog_scroll, kProgStep * float(rows), {.yield_to_layers = true});
  if (list.empty()) {
    widgets::text(p, c.centre(), ui::Anchor::center(), "No progressions match", 11.0f, palette::kTextDim);
    return;
  }
  const auto& progs = library::progressions();
  p.push_clip(c);
  for (size_t k = 0; k < list.size(); ++k) {
    const float cx = c.min.x + float(k % cols) * (w + 6);
    const float cy = c.min.y + kProgStep * float(k / cols) - st.prog_scroll;
    const ui::Rect cell{{cx, cy}, {cx + w, cy + kProgH}};
    if (cell.max.y <= c.min.y || cell.min.y >= c.max.y) continue;
    const library::ProgDef& g = progs[list[k]];
    const bool playing = st.playing == g.name;
    p.rect_filled(cell, 3.0f, playing ? palette::kLumarePlaying : palette::kControl);
    const float right = cx + w - 84;
    widgets::text_clipped(p, {{cx + 8, cy}, {std::max(right, cx + 8), cy + 18}}, g.name, palette::kText, 11.5f);
    const float name_w = widgets::text_width(p, g.name, 11.5f);
    if (name_w + 70 < w - 92 && g.rhythm) {
      std::string rhythm(g.rhythm->label);
      for (char& ch : rhythm) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      const float from = cx + 8 + name_w + 8;
      widgets::text_clipped(p, {{from, cy + 1}, {std::max(right, from), cy + 19}},
                            fmt::format("{}  \xC2\xB7  {}", g.numerals(), rhythm), palette::kTextFaint, 9.5f);
    }
    widgets::text_clipped(p, {{cx + 8, cy + 18}, {std::max(right, cx + 8), cy + 40}}, prog_chords(list[k], st.derived),
                          palette::kLumareProgChords, 11.0f);
    const float m = cy + 20;
    const ui::Rect play{{cx + w - 78, m - 10}, {cx + w - 56, m + 10}};
    if (!c.contains(play.centre())) continue;
    ui.expose("lm_ppl." + g.name, play);
    const ui::Response pr = ui::sense(ui, play, ui.make_id("lm_ppl", std::string_view(g.name)), ui::Focus::Take);
    wx::tbtn_at(ui, play, pr, playing ? "\xE2\x96\xA0" : "\xE2\x96\xB6", playing, palette::kLumareGreen);
    ui::hover_text(ui, pr, "Hear it through the track's instrument");
    if (pr.clicked) {
      if (playing) {
        host.command("lumare_audition", nlohmann::json{{"track", std::string(track)}, {"stop", true}});
        st.playing.reset();
      } else {
        host.command("lumare_audition", nlohmann::json{{"track", std::string(track)}, {"progression", g.name}});
        st.playing = g.name;
      }
    }
    const ui::Rect link{{cx + w - 52, m - 10}, {cx + w - 6, m + 10}};
    ui.expose("lm_pw." + g.name, link);
    const ui::Response lr = ui::sense(ui, link, ui.make_id("lm_pw", std::string_view(g.name)), ui::Focus::Take);
    wx::tbtn_at(ui, link, lr, "Kestrune \xE2\x86\x97", false, palette::kTextFaint);
    const std::optional<std::string>& address = workstation_address();
    ui::hover_text(ui, lr,
                   fmt::format("Writing a progression to a clip happens in Kestrune, the free DAW: open {}",
                               address ? *address : std::string()));
    if (lr.clicked && address) host::open_url(*address);
  }
  p.pop_clip();
}

}  // namespace lumare
