/*
 * Draws the parts of the preset browser and tells the caller what was clicked. browser_geom()
 * splits the view into sidebar, list and detail pane, and the functions in browser_view each draw
 * into a rectangle they are handed. Choices come back as return values: a picked category, tag,
 * star or load is not applied here. What does change is text being typed (the query and the save
 * name), the one-shot search focus and the cached drawing layers. The sidebar and the drop-down
 * share one category order through cat_at() and index_of().
 */
#include "panels/ondril/browser_view.h"

#include <array>
#include <cstdio>
#include <tuple>

#include <fmt/format.h>

#include "engine/dsp/ondril/patch_text.h"
#include "engine/dsp/ondril/presets.h"
#include "engine/dsp/ondril/tables.h"
#include "panels/ondril/style_layers.h"
#include "panels/ondril/style_widgets.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/search.h"

namespace ondril {

namespace {

namespace presets = dsp::ondril::presets;
using browser::Cat;
using ui::Rect;
using ui::Vec2;

constexpr size_t kCategories = presets::CATEGORIES.size();
constexpr ui::Color STAR_OFF = palette::kOndrilStarOff;

// The sidebar's and the drop-down's categories in their order: the four lists, then the
// factory categories.
Cat cat_at(size_t i) { return i < 4 ? Cat{Cat::Kind(i)} : Cat::factory(i - 4); }
// The inverse of cat_at(): the four list kinds have the values 0 to 3, and Factory(3) becomes 7.
// An index past the last category is held at the last one.
size_t index_of(Cat c) { return c.kind == Cat::Factory ? 4 + std::min(c.index, kCategories - 1) : size_t(c.kind); }

// The texts of the 27 rows, made once.
struct Names {
  // The sidebar shows the labels, with a capital first letter; the drop-down shows the items,
  // which keep the factory categories as they are written.
  std::array<std::string, 4 + kCategories> labels;    // "All presets" .. "Synthwave"
  std::array<std::string_view, 4 + kCategories> items;  // "All" .. "synthwave"
  std::array<std::string, 4 + kCategories> expose;    // "ondril_cat.All" .. "ondril_cat.Factory(22)"
  Names() {
    static constexpr std::string_view kLists[4] = {"All presets", "Favourites", "Recent", "Yours"};
    static constexpr std::string_view kItems[4] = {"All", "Favourites", "Recent", "Yours"};
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i < 4) {
        labels[i] = std::string(kLists[i]);
        items[i] = kItems[i];
      } else {
        labels[i] = std::string(presets::CATEGORIES[i - 4]);
        if (!labels[i].empty() && labels[i][0] >= 'a' && labels[i][0] <= 'z') labels[i][0] = char(labels[i][0] - 'a' + 'A');
        items[i] = presets::CATEGORIES[i - 4];
      }
      expose[i] = "ondril_cat." + browser::debug_text(cat_at(i));
    }
  }
};
const Names& names() {
  // Built on first use and never changed, so references and views into it stay valid between
  // frames.
  static const Names n;
  return n;
}

// ASCII capitals of a short text.
std::string caps(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The part of `r` inside `clip` (empty when they do not meet).
Rect inside(Rect r, Rect clip) {
  const Rect c{{std::max(r.min.x, clip.min.x), std::max(r.min.y, clip.min.y)},
               {std::min(r.max.x, clip.max.x), std::min(r.max.y, clip.max.y)}};
  // Rectangles that do not meet would end before they start. A row from 100 to 140 against a clip
  // ending at 90 gives 100 to 90, and raising the end to 100 leaves a height of zero.
  return {c.min, {std::max(c.max.x, c.min.x), std::max(c.max.y, c.min.y)}};
}

// The result is a view into the caller's buffer and must not outlive it. 24 characters are enough
// for the 20 digits of the largest 64-bit count.
std::string_view count_text(char (&buf)[24], size_t n) {
  const auto end = fmt::format_to_n(buf, sizeof buf, "{}", n);
  return {buf, end.out};
}

}  // namespace

BrowserGeom browser_geom(Rect view, bool compact) {
  BrowserGeom g;
  float l = view.min.x, r = view.max.x;
  if (!compact) {
    g.sidebar = Rect{{l, view.min.y}, {l + 196, view.max.y}};
    l += 196 + 10;
    // The detail pane needs more than 1080 points. A full view from 0 to 1200 gives a sidebar of 0
    // to 196, a list of 206 to 860 and details from 870 to 1200, with gaps of 10.
    if (view.width() > 1080) {
      g.detail = Rect{{r - 330, view.min.y}, {r, view.max.y}};
      r -= 330 + 10;
    }
  }
  // The right edge never falls left of the left one, so a very narrow view gives a list of zero
  // width, not a negative one.
  g.list = Rect{{l, view.min.y}, {std::max(r, l), view.max.y}};
  return g;
}

// Shares the height among the 27 rows after setting 30 points aside, 22 of them for the gap that
// sidebar() leaves for the CATEGORIES heading. A body of 570 gives rows of 20; below 489 they stay
// at 17 and above 678 at 24. The 27 has to follow the number of categories.
float sidebar_row_height(float body_height) { return std::clamp((body_height - 30.0f) / 27.0f, 17.0f, 24.0f); }

Rect search_well(Rect list) {
  const float x = list.min.x + 10, y = list.min.y + 6;
  // 42 percent of the list's width within limits: a list 600 wide gets a well of 252.
  return {{x, y}, {x + std::clamp(0.42f * list.width(), 160.0f, 360.0f), y + 26}};
}

std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const size_t a = s.find_first_not_of(kSpace);
  // A text of nothing but white space has no first character to start from, so it ends here with
  // an empty view. Otherwise the result points into the caller's text.
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(kSpace) - a + 1);
}

std::string with_tag(std::string_view query, std::string_view tag) {
  std::string q(query);
  // "bass" and "warm" give "bass warm", while a blank query gets no extra separator. A query that
  // already ends in a space ends up with two, which the word split in refilter() ignores.
  if (!trimmed(query).empty()) q += ' ';
  q += tag;
  return q;
}

namespace browser_view {

bool search(const ui::Ui& u, Rect well, browser::Browser& b) {
  ui::Painter& p = u.painter();
  p.rect_filled(well, 5, style::WELL);
  p.rect(well, 5, style::LINE_HOT, 1);
  const Vec2 c{well.min.x + 12, well.centre().y - 1};
  p.circle(c, 4.5f, style::TEXT_FAINT, 1.2f);
  p.line({c.x + 3.2f, c.y + 3.2f}, {c.x + 6.5f, c.y + 6.5f}, style::TEXT_FAINT, 1.2f);
  // Starts 26 points in, to the right of the magnifier drawn above.
  const Rect field{{well.min.x + 26, well.min.y}, {well.max.x - 8, well.max.y}};
  u.expose("ondril_search", field);
  const wx::TextEdit e = wx::text_edit(u, field, u.make_id("ondril_search"), b.query, "Search name, tag or sound\u2026",
                                       12.0f, style::TEXT_FAINT, b.focus_search);
  // The focus request is handed to the field once and then cleared; left set, it would ask for the
  // keyboard again on every frame.
  b.focus_search = false;
  return e.changed;
}

void shown_count(ui::Painter& p, Vec2 at, size_t shown) {
  char buf[32];
  const auto end = fmt::format_to_n(buf, sizeof buf, "{} SHOWN", shown);
  style::spaced(p, ui::Anchor::left_center(), std::string_view(buf, end.out), style::TEXT_FAINT, at, 8.8f, 1.6f);
}

bool latch(const ui::Ui& u, Rect r, bool lit) {
  u.expose("ondril_auto", r);
  const ui::Response resp = style::latch(u, r, "ondril_auto", "AUDITION", lit, style::HIGHLIGHT);
  ui::hover_text(u, resp, "Play each preset as you select it (click or the arrow keys). Enter or double-click loads it.");
  // Reports the click and leaves the latch as it is; `lit` is the caller's state, so the caller
  // has to flip it.
  return resp.clicked;
}

bool done(const ui::Ui& u, Rect r) {
  u.expose("ondril_bclose", r);
  const ui::Response resp = style::btn(u, r, "ondril_bclose", "Done", false);
  ui::hover_text(u, resp, "Back to the instrument (Esc)");
  return resp.clicked;
}

std::string_view empty_message(Cat c) {
  switch (c.kind) {
    case Cat::Fav: return "No favourites yet: click the star on a preset.";
    case Cat::Recent: return "Presets you load show up here.";
    case Cat::User: return "Save a sound below to make it yours.";
    // Serves All and the factory categories.
    default: return "Nothing matches. Try fewer words.";
  }
}

void empty_list(ui::Painter& p, Rect list, Cat c) {
  widgets::text(p, {list.centre().x, list.min.y + 40}, ui::Anchor::center(), empty_message(c), 11.5f, style::TEXT_FAINT);
}

void scroll_track(ui::Painter& p, Rect list, float rows_height, float scroll) {
  const float h = list.height();
  const Rect track{{list.max.x - 4, list.min.y}, list.max};
  p.rect_filled(track, 2, style::WELL);
  // The thumb takes the visible share of the track but at least 24 points: a list of 400 with 1600
  // of rows gives 100. Call this for rows taller than the list, as shorter ones would make the
  // thumb longer than its track.
  const float thumb = std::max(h * h / rows_height, 24.0f);
  // The tiny lower limit keeps the division below from dividing by zero when the rows just fit.
  const float most = std::max(rows_height - h, 1e-6f);
  // The thumb travels over what it leaves free of the track. In the example above, a scroll of 600
  // out of 1200 puts it half way, 150 points down.
  const float y = list.min.y + (h - thumb) * std::clamp(scroll / most, 0.0f, 1.0f);
  p.rect_filled({{track.min.x, y}, {track.max.x, y + thumb}}, 2, style::LINE_HOT);
}

std::optional<Cat> sidebar(const ui::Ui& u, Rect r, const browser::Browser& b) {
  ui::Painter& p = u.painter();
  const Rect body = style::section(p, r, "LIBRARY", "", style::ACCENT);
  const float rh = sidebar_row_height(body.height());
  const Names& n = names();
  std::optional<Cat> picked;
  for (size_t i = 0; i < n.labels.size(); ++i) {
    // The factory rows start 22 points lower to make room for their heading. With rows of 20, the
    // fourth list starts at 60, the heading is centred at 92 and the first factory row starts at
    // 102.
    const float top = i < 4 ? body.min.y + rh * float(i) : body.min.y + 4 * rh + 22 + rh * float(i - 4);
    const Rect row{{body.min.x - 4, top}, {body.max.x + 4, top + rh - 2}};
    const Cat c = cat_at(i);
    u.expose(n.expose[i], row);
    const ui::Response resp = ui::sense(u, row, u.make_id("ondril_cat", n.expose[i]));
    const bool selected = b.cat == c;
    // Counted afresh for each row on every frame, so the numbers follow the lists without a
    // refilter(). The search text has no effect on them.
    const size_t count = b.count(c);
    if (selected) {
      p.rect_filled(row, 3, style::at_alpha(style::ACCENT, 30));
      p.rect_filled({row.min, {row.min.x + 2, row.max.y}}, 0, style::ACCENT);
    } else if (resp.hovered) {
      p.rect_filled(row, 3, style::FILL);
    }
    const float cy = row.centre().y;
    // An empty category is only drawn fainter; it can still be picked, and its list then shows a
    // message.
    widgets::text(p, {row.min.x + 10, cy}, ui::Anchor::left_center(), n.labels[i], 11.5f,
                  selected ? style::TEXT : count == 0 ? style::TEXT_FAINT : style::TEXT_DIM);
    char buf[24];
    widgets::text(p, {row.max.x - 8, cy}, ui::Anchor::right_center(), count_text(buf, count), 9.5f, style::TEXT_FAINT);
    if (resp.clicked) picked = c;
    if (i == 3)
      style::spaced(p, ui::Anchor::left_center(), "CATEGORIES", style::TEXT_FAINT, {row.min.x + 10, top + rh + 12}, 8.8f,
                    1.6f);
  }
  return picked;
}

std::optional<Cat> category_dropdown(const ui::Ui& u, Rect r, Cat cat) {
  u.expose("ondril_ccat", r);
  const std::optional<size_t> i = style::dropdown(u, r, "ondril_ccat", names().items, index_of(cat), style::ACCENT);
  // No value means that nothing was picked in this frame, so the caller keeps its category.
  if (!i) return std::nullopt;
  return cat_at(*i);
}

std::optional<std::string> chips(const ui::Ui& u, Rect r, float right, const browser::Browser& b) {
  ui::Painter& p = u.painter();
  std::optional<std::string> picked;
  // Of `r` only the left and top edges are used; the limit on the right is `right`.
  float x = r.min.x;
  for (const auto& [tag, count] : b.chips) {
    char buf[24];
    const std::string_view num = count_text(buf, count);
    // The 26 points are 9 before the tag, 8 after the count and 9 between them.
    const float w = widgets::text_width(p, tag, 10.5f) + widgets::text_width(p, num, 8.5f) + 26;
    // Stops at the first chip that does not fit, even if a later one is shorter. The chips come
    // sorted by count, so the most frequent tags are the ones kept.
    if (x + w > right) break;
    const Rect chip{{x, r.min.y}, {x + w, r.min.y + 20}};
    u.expose("ondril_tag." + tag, chip);
    const ui::Response resp = ui::sense(u, chip, u.make_id("ondril_tag", tag));
    p.rect_filled(chip, 10, resp.hovered ? style::FILL_HOT : style::FILL);
    const float cy = chip.centre().y;
    widgets::text(p, {chip.min.x + 9, cy}, ui::Anchor::left_center(), tag, 10.5f, style::TEXT_DIM);
    widgets::text(p, {chip.max.x - 8, cy}, ui::Anchor::right_center(), num, 8.5f, style::TEXT_FAINT);
    ui::hover_text(u, resp, "Add this tag to the search");
    if (resp.clicked) picked = tag;
    x += w + 6;
  }
  return picked;
}

RowHit row(const ui::Ui& u, Rect r, Rect list, const browser::Entry& e, size_t index, bool selected, bool fav,
           bool loaded, bool compact) {
  // `index` only chooses the striped background. A compact row drops the right-hand column with
  // the category and LOADED.
  ui::Painter& p = u.painter();
  RowHit hit;
  const float mid = r.centre().y;
  // The star first, so that it wins the pointer over the row under it.
  const Rect star_box = inside(Rect::centred({r.min.x + 16, mid}, 22), list);
  u.expose("ondril_pstar." + e.name, star_box);
  const ui::Response star = ui::sense(u, star_box, u.make_id("ondril_pstar", e.name));
  // Only the part inside the list takes the pointer, so a row half scrolled away does not react
  // over whatever lies beyond the list.
  const Rect seen = inside(r, list);
  u.expose("ondril_pre." + e.name, seen);
  // The user flag is part of the id, so a factory and a user preset of the same name stay two
  // separate rows to the pointer.
  const ui::Response resp = ui::sense(u, seen, u.make_id("ondril_pre", e.name, int(e.user)));

  if (selected) {
    p.rect_filled(r, 5, style::at_alpha(style::ACCENT, 33));
    p.rect(r, 5, style::at_alpha(style::ACCENT, 140), 1);
  } else if (resp.hovered || star.hovered) {
    // The star takes the pointer from the row, so its hover has to count here too, or the
    // highlight would vanish over the star.
    p.rect_filled(r, 5, style::FILL_HOT);
  } else if (index % 2 == 0) {
    p.rect_filled(r, 5, style::at_alpha(style::FILL, 140));
  }
  style::star(p, fav, fav ? style::MACRO : star.hovered ? style::TEXT_DIM : STAR_OFF, r.min.x + 16, mid, 6.5f);

  // Keeps 90 points free for the category and LOADED; a compact row gives that width to the name.
  const float text_right = compact ? r.max.x - 10 : r.max.x - 10 - 90;
  widgets::text_clipped(p, {{r.min.x + 32, r.min.y + 3}, {text_right, r.min.y + 21}}, e.name,
                        loaded ? palette::kOndrilOnText : style::TEXT, 12.5f);
  const float second = r.min.y + (compact ? 18.0f : 21.0f);
  const std::string_view line = e.description.empty() && e.user ? std::string_view("your preset") : e.description;
  widgets::text_clipped(p, {{r.min.x + 32, second}, {text_right, second + 14}}, line,
                        e.user ? style::MACRO : style::TEXT_DIM, 10.5f);
  if (!compact) {
    style::spaced(p, ui::Anchor::right_center(), caps(e.category),
                  e.user ? style::MACRO : style::at_alpha(style::ACCENT, 178), {r.max.x - 10, r.min.y + 12}, 8.8f, 1.6f);
    if (loaded)
      style::spaced(p, ui::Anchor::right_center(), "LOADED", style::HIGHLIGHT, {r.max.x - 10, r.min.y + 29}, 8.8f, 1.6f);
  }
  // The star and the row are reported separately, so that a caller can change a favourite without
  // selecting the preset.
  hit.star = star.clicked;
  hit.clicked = resp.clicked;
  hit.double_clicked = resp.double_clicked;
  return hit;
}

DetailHit detail(const ui::Ui& u, Rect r, OndrilUi& st, const browser::Entry* e) {
  ui::Painter& p = u.painter();
  // With no entry, the star, load and audition hits keep their initial values and only the save
  // area below is drawn.
  DetailHit hit;
  const Rect body = style::section(p, r, "PRESET", "", style::ACCENT);
  const float w = body.width();

  if (e) {
    // Name, star and category.
    const Rect name = widgets::text(p, {body.min.x, body.min.y + 14}, ui::Anchor::left_center(), e->name, 18.0f, style::TEXT);
    // The star follows the drawn width of the name, so the name has to be drawn first.
    const Vec2 sc{name.max.x + 16, body.min.y + 14};
    const Rect star_box = Rect::centred(sc, 22);
    u.expose("ondril_dfav", star_box);
    const ui::Response star = ui::sense(u, star_box, u.make_id("ondril_dfav"));
    const bool fav = st.browser.is_fav(e->name);
    style::star(p, fav, fav ? style::MACRO : star.hovered ? style::TEXT_DIM : style::TEXT_FAINT, sc.x, sc.y, 7.5f);
    hit.star = star.clicked;
    style::spaced(p, ui::Anchor::left_center(), caps(e->category), e->user ? style::MACRO : style::ACCENT,
                  {body.min.x, body.min.y + 32}, 8.8f, 1.6f);

    // The description and the wavetable.
    const std::string_view about = e->description.empty() ? std::string_view("Your own preset.") : e->description;
    const float ph = widgets::paragraph(p, {body.min.x, body.min.y + 46}, about, w, 12.0f, style::TEXT_DIM);
    // The text height returned by the paragraph sets where the thumbnail starts; everything down
    // to the tags is stacked from there.
    const float tt = body.min.y + 46 + ph + 10;
    // About a third of the free height within limits: a body of 474 gives (474 - 74) * 0.34 = 136.
    const Rect thumb{{body.min.x, tt}, {body.max.x, tt + std::clamp((body.height() - 74) * 0.34f, 90.0f, 170.0f)}};
    // Casting a negative, huge or non-finite double to an unsigned integer is undefined, so the
    // value is cleaned up first: 7.9 becomes 7, while -3 and NaN become 0. The next line holds 500
    // at 159, below the user slots, which start at 160.
    const double t = std::isfinite(e->table) ? std::max(std::trunc(e->table), 0.0) : 0.0;
    const uint32_t slot = uint32_t(std::min(t, 159.0));
    const std::shared_ptr<const dsp::ondril::tables::Display> display = dsp::ondril::tables::display(slot);
    p.rect_filled(thumb, 4, style::WELL);
    // Without a display the well stays empty and the caption says 0 frames. The accent is a
    // constant here, so the layer's key needs just the slot and the rectangle.
    if (display)
      st.layers
          .get(ui::Tessellation::current(), style::slot("pdetail", 0), style::Key::start("pick").u(slot).rect(thumb).done(),
               [&](style::Shapes& s) { style::swells(s, thumb, *display, 0, style::ACCENT, true); })
          .paint(p);
    p.rect(thumb, 4, style::LINE, 1);
    const std::string caption = fmt::format("OSC 1  \u00B7  {}  \u00B7  {} FRAMES", caps(dsp::ondril::tables::names()[slot]),
                                            display ? display->frames : 0);
    style::spaced(p, ui::Anchor::left_center(), caption, style::TEXT_FAINT, {thumb.min.x + 8, thumb.max.y - 10}, 8.8f, 1.6f);

    // The macros of a factory preset.
    float tags_top = thumb.max.y + 12;
    if (!e->user)
      if (const std::optional<size_t> k = factory_index(e->name)) {
        const presets::Preset& pr = presets::all()[*k];
        float y = thumb.max.y + 16;
        style::spaced(p, ui::Anchor::left_center(), "MACROS", style::TEXT_FAINT, {body.min.x, y}, 8.8f, 1.6f);
        for (uint32_t m = 0; m < 4; ++m) {
          // The first macro is 14 points below the heading and the others 17 apart, so the fourth
          // is 81 below the thumbnail and the tags start at 104.
          y += m == 0 ? 14.0f : 17.0f;
          char digit[2] = {char('1' + m), 0};
          widgets::text(p, {body.min.x, y}, ui::Anchor::left_center(), std::string_view(digit, 1), 10.0f, style::MACRO);
          const std::string label = dsp::ondril::patch::macro_label(pr.params, m);
          widgets::text_clipped(p, {{body.min.x + 16, y - 8}, {body.max.x, y + 8}}, label.empty() ? "\u2014" : label,
                                style::TEXT_DIM, 11.0f);
        }
        tags_top = y + 23;
      }
    // The tags are left out when their line would come within 10 points of the buttons, which
    // start 104 above the bottom.
    if (!e->tags.empty() && tags_top + 18 < body.max.y - 114) {
      std::string line;
      size_t i = 0;
      while (i < e->tags.size()) {
        const size_t sp = e->tags.find(' ', i);
        const size_t end = sp == std::string::npos ? e->tags.size() : sp;
        // Empty pieces between spaces are skipped, so no lone "#" appears: "warm pad" becomes
        // "#warm  #pad".
        if (end > i) {
          if (!line.empty()) line += "  ";
          line += '#';
          line.append(e->tags, i, end - i);
        }
        // After the last tag this goes one past the end of the text, which ends the loop.
        i = end + 1;
      }
      widgets::text_clipped(p, {{body.min.x, tags_top}, {body.max.x, tags_top + 16}}, line, style::TEXT_FAINT, 10.5f);
    }

    // Load and Audition.
    const float bw = w / 2 - 4, by = body.max.y - 104;
    const Rect load{{body.min.x, by}, {body.min.x + bw, by + 28}};
    const Rect play{{body.max.x - bw, by}, {body.max.x, by + 28}};
    u.expose("ondril_dload", load);
    u.expose("ondril_dplay", play);
    const ui::Response lr = style::btn(u, load, "ondril_dload", "Load", true);
    ui::hover_text(u, lr, "Put it on the track (Enter or double-click). One undo step.");
    const ui::Response pr = style::btn(u, play, "ondril_dplay", "\u25B6  Audition", false);
    ui::hover_text(u, pr, "Hear it through the preview output; the track does not change");
    hit.load = lr.clicked;
    hit.audition = pr.clicked;
  }

  // The save area.
  style::hline(p, style::LINE, body.min.x, body.max.x, body.max.y - 68);
  // Drawn with or without a selected preset, because it saves the current sound and not the row
  // shown above.
  style::spaced(p, ui::Anchor::left_center(), "SAVE THIS SOUND", style::TEXT_FAINT, {body.min.x, body.max.y - 56}, 8.8f,
                1.6f);
  // Ends 78 points from the right, which leaves a gap of 8 before the 70-point Save button.
  const Rect well{{body.min.x, body.max.y - 44}, {body.max.x - 78, body.max.y - 18}};
  p.rect_filled(well, 5, style::WELL);
  p.rect(well, 5, style::LINE_HOT, 1);
  const Rect field{{well.min.x + 8, well.min.y}, {well.max.x - 8, well.max.y}};
  u.expose("ondril_save_name", field);
  // Typing changes `st.save_name` directly, so the name outlives the frame and a change of
  // selection.
  wx::text_edit(u, field, u.make_id("ondril_save_name"), st.save_name, "Name for your preset", 11.5f, style::TEXT_FAINT);
  const Rect save{{body.max.x - 70, body.max.y - 44}, {body.max.x, body.max.y - 18}};
  u.expose("ondril_save", save);
  // The flag turns on once the name holds more than white space; a name of three spaces counts as
  // empty.
  const ui::Response sr = style::btn(u, save, "ondril_save", "Save", !trimmed(st.save_name).empty());
  ui::hover_text(u, sr, "Save the current sound as a user preset, available in every project");
  hit.save = sr.clicked;
  return hit;
}

}  // namespace browser_view

}  // namespace ondril
