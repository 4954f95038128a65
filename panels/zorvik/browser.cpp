/*
 * Draws the preset browser and returns the preset actions the user chose as commands for the
 * caller to carry out. Each frame it merges user and factory presets into rows, filters them by
 * search words, tag and favourites, narrows them again by the selected rail entry, and lays the
 * rest out as a scrolling grid of cards. Filters, scroll offset and favourites persist in ZorvikUi
 * between frames. Favourites are plain preset names, read from their file on first use and saved
 * after a star click.
 */
#include "panels/zorvik/browser.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "engine/fx_presets/store.h"
#include "engine/util/file_io.h"
#include "engine/util/text.h"
#include "engine/util/utf8.h"
#include "panels/theme/palette.h"
#include "panels/ui/sense.h"
#include "panels/ui/tooltip.h"
#include "panels/widgets/text.h"
#include "panels/wx/search.h"
#include "panels/zorvik/kit.h"

namespace zorvik {

namespace fs = std::filesystem;
namespace presets = dsp::zorvik::presets;

namespace {

// The order is fixed by in_entry, which treats index 0 as everything and index 1 as the
// favourites. "user" must equal the category that browser_rows gives user presets, because entry 2
// is matched by that text.
constexpr std::string_view kFixedEntries[] = {"all", "favourites", "user"};
constexpr std::string_view kFavouritesName = "zorvik-favourites.txt";
constexpr std::string_view kUnreadableSuffix = ".unreadable";
// A favourites file larger than this is not read (a list of names is a few kilobytes).
constexpr uint64_t kMaxFavouritesBytes = 16u << 20;

constexpr float kTextSize = 11.5f;     // the two text fields
constexpr float kChipTextSize = 10.5f;  // tag chips and the selected tag's lamp
constexpr float kRailWidth = 150.0f;
// Leaves a gap of 12 points to the right of the 150-point rail.
constexpr float kListLeft = 162.0f;    // the tag row and the grid, from the content's left
constexpr size_t kMaxChips = 24;

constexpr std::string_view kStarOn = "\xE2\x98\x85";   // ★
constexpr std::string_view kStarOff = "\xE2\x98\x86";  // ☆

// Appends to out, with the separator only between tags: "a" and "b" joined by ", " add "a, b", and
// a row without tags adds nothing.
void join_tags(std::string& out, const BrowserRow& r, std::string_view sep) {
  for (size_t i = 0; i < r.tag_count(); ++i) {
    if (i) out += sep;
    out += r.tag(i);
  }
}

// The category is left out for user rows, otherwise typing "user" would match every one of them.
// The result is lowercase because query_words lowers the typed words the same way.
std::string search_text_of(const BrowserRow& r) {
  std::string s = fmt::format("{} {} ", r.name, r.about);
  if (!r.user) {
    s += r.category;
    s += ' ';
  }
  join_tags(s, r, " ");
  return utf8::lower(s);
}

// The initialisers are positional and must follow the field order of BrowserRow. The search text
// stays empty here and is filled in by browser_rows.
BrowserRow factory_row(const presets::Preset& f) { return {f.name, f.about, f.category, {}, f.tags, false, {}}; }

// The factory rows' search texts, in table order: the list never changes, so they are lowered
// once per process.
const std::vector<std::string>& factory_search_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const presets::Preset& f : presets::all()) out.push_back(search_text_of(factory_row(f)));
    return out;
  }();
  return texts;
}

// Each word has to occur somewhere as a substring, in any order: "pad dark" finds "dark pads". An
// empty word list passes.
bool contains_all(std::string_view text, std::span<const std::string> words) {
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string_view::npos; });
}

// Changes only the bytes a to z, so multi-byte UTF-8 characters pass through intact.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

ui::Rect span_x(float x, float y, float w, float h) { return {{x, y}, {x + w, y + h}}; }

// Rectangles that do not meet give one of zero size instead of a negative one: 0 to 10 against 20
// to 30 yields 20 to 20. The grid cuts its click areas with this, so a card scrolled partly out of
// view takes no clicks beyond the grid's edge.
ui::Rect intersect(ui::Rect a, ui::Rect b) {
  const ui::Rect r{{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
                   {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
  return {r.min, {std::max(r.max.x, r.min.x), std::max(r.max.y, r.min.y)}};
}

// A single-line text field over `r`: the well, and the toolkit's text edit inside it.
void text_field(const ui::Ui& ui, ui::Rect r, std::string_view id, std::string& text, std::string_view hint) {
  ui::Painter& p = ui.painter();
  p.rect_filled(r, 4, palette::kZorvikWell);
  p.rect(r, 4, palette::kZorvikBorder, 1.0f);
  ui.expose(id, r);
  // The text is edited in place and the result is dropped; browser_draw finds a changed search by
  // comparing it with an earlier copy.
  wx::text_edit(ui, {{r.min.x + 7, r.min.y}, {r.max.x - 5, r.max.y}}, ui.make_id(id), text, hint, kTextSize,
                palette::kZorvikDim);
}

// Keeps a present file that cannot be read as a favourites list beside it before it is
// replaced; false when it could not be kept (it is then not replaced either).
bool keep_unreadable(const fs::path& file) {
  std::error_code ec;
  // symlink_status does not follow links, so a missing file, a directory or a link answers true
  // here and nothing is moved.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return true;
  if (util::read_text_file(file, kMaxFavouritesBytes)) return true;
  fs::path aside = file;
  aside += std::string(kUnreadableSuffix);
  // A copy set aside earlier is not overwritten. The answer is then false, which makes
  // qw_save_favs give up the save and leave both files as they are.
  if (fs::exists(fs::symlink_status(aside, ec))) return false;
  fs::rename(file, aside, ec);
  return !ec;
}

}  // namespace

// ---- rows ----

bool BrowserRow::has_tag(std::string_view t) const {
  for (size_t i = 0; i < tag_count(); ++i)
    if (tag(i) == t) return true;
  return false;
}

std::string_view rail_label(size_t entry) {
  // Indices past the end act as the last entry. Entry 3 is the first item of CATEGORIES.
  entry = std::min(entry, kRailEntries - 1);
  return entry < 3 ? kFixedEntries[entry] : presets::CATEGORIES[entry - 3];
}

std::vector<BrowserRow> browser_rows(std::span<const fx_presets::UserPreset> users) {
  const std::span<const presets::Preset> factory = presets::all();
  const std::vector<std::string>& lowered = factory_search_texts();
  std::vector<BrowserRow> rows;
  rows.reserve(users.size() + factory.size());
  // User rows come first and keep their search text empty, so it is built on demand when a search
  // runs.
  for (const fx_presets::UserPreset& u : users) rows.push_back({u.name, u.about, "user", u.tags, {}, true, {}});
  // One index serves both lists, which works because factory_search_texts walks presets::all() in
  // the same order.
  for (size_t i = 0; i < factory.size(); ++i) {
    rows.push_back(factory_row(factory[i]));
    rows.back().lowered = lowered[i];
  }
  return rows;
}

std::string search_text(const BrowserRow& row) { return row.lowered.empty() ? search_text_of(row) : std::string(row.lowered); }

// "Warm PAD" gives "warm" and "pad". Without words, passing_rows skips the text test altogether.
std::vector<std::string> query_words(std::string_view search) {
  std::vector<std::string> out;
  for (std::string_view w : utf8::split_white_space(search)) out.push_back(utf8::lower(w));
  return out;
}

// Names are compared exactly, including case.
bool is_favourite(std::span<const std::string> favourites, std::string_view name) {
  return std::find(favourites.begin(), favourites.end(), name) != favourites.end();
}

std::vector<const BrowserRow*> passing_rows(std::span<const BrowserRow> rows, std::span<const std::string> words,
                                            const std::optional<std::string>& tag, bool fav_only,
                                            std::span<const std::string> favourites) {
  // The result points into the caller's rows and keeps their order, so those rows must neither
  // move nor be destroyed while it is in use.
  std::vector<const BrowserRow*> out;
  out.reserve(rows.size());
  for (const BrowserRow& r : rows) {
    // The empty test comes first to spare building the user rows' search texts when nothing is
    // typed. A text built here is a temporary that lives until the end of this condition, long
    // enough for the view on it.
    if (!words.empty() && !contains_all(r.lowered.empty() ? std::string_view(search_text_of(r)) : r.lowered, words))
      continue;
    if (tag && !r.has_tag(*tag)) continue;
    if (fav_only && !is_favourite(favourites, r.name)) continue;
    out.push_back(&r);
  }
  return out;
}

bool in_entry(const BrowserRow& row, size_t entry, std::span<const std::string> favourites) {
  if (entry == 0) return true;
  if (entry == 1) return is_favourite(favourites, row.name);
  // Covers "user" and the categories alike, since the label of each of these entries is also the
  // category text of its rows.
  return row.category == rail_label(entry);
}

std::vector<std::pair<std::string_view, size_t>> tag_counts(std::span<const BrowserRow* const> rows) {
  // The map orders tags by name and the stable sort keeps that order among equal counts: pad 3,
  // bass 5, arp 3 come out as bass, arp, pad. The keys are views of the rows' tags and must not
  // outlive them.
  std::map<std::string_view, size_t> counts;
  for (const BrowserRow* r : rows)
    for (size_t i = 0; i < r->tag_count(); ++i) ++counts[r->tag(i)];
  std::vector<std::pair<std::string_view, size_t>> out(counts.begin(), counts.end());
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

GridLayout grid_layout(ui::Rect g, size_t shown) {
  GridLayout l;
  const float w = g.width();
  // At a width of 756 this gives 3 columns, a pitch of 250 and cards 244 wide; 10 cards then need
  // 4 rows. The minimum of one column keeps the divisions below valid in a very narrow grid.
  l.columns = size_t(std::max(std::floor(w / 250.0f), 1.0f));
  l.pitch = (w - 6) / float(l.columns);
  l.card_width = l.pitch - 6;
  l.rows = (shown + l.columns - 1) / l.columns;
  l.max_scroll = std::max(float(l.rows) * kRowPitch - g.height(), 0.0f);
  return l;
}

// ---- favourites file ----

fs::path favourites_file() { return fx_presets::dir("zorvik").parent_path() / std::string(kFavouritesName); }

std::vector<std::string> favourite_names(std::string_view text) {
  std::vector<std::string> names = util::lines(text);
  std::erase_if(names, [](const std::string& n) { return n.empty(); });
  return names;
}

// Names are separated by line breaks with none at the end. An empty list gives an empty text,
// which favourite_names reads back as no names.
std::string favourites_text(std::span<const std::string> names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += '\n';
    out += names[i];
  }
  return out;
}

// A failed read is stored as an empty list, so the file is tried once and not again in each frame.
// The reference points into st and lasts only as long as the list held there.
const std::vector<std::string>& qw_favs(ZorvikUi& st) {
  if (!st.favourites) {
    util::Result<std::string> text = util::read_text_file(favourites_file(), kMaxFavouritesBytes);
    st.favourites = text ? favourite_names(*text) : std::vector<std::string>{};
  }
  return *st.favourites;
}

void qw_save_favs(const ZorvikUi& st) {
  // A list that was never loaded must not replace the file with an empty one.
  if (!st.favourites) return;
  const fs::path file = favourites_file();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // An unreadable file has to be moved aside before the write replaces it. If the directory or
  // that move fails, the change stays in memory only.
  if (ec || !keep_unreadable(file)) return;
  (void)util::write_file_atomic(file, favourites_text(*st.favourites));
}

void toggle_favourite(std::vector<std::string>& favourites, std::string_view name) {
  const auto it = std::find(favourites.begin(), favourites.end(), name);
  if (it != favourites.end())
    favourites.erase(it);
  else
    favourites.emplace_back(name);
}

// ---- the frame ----

std::vector<BrowserCommand> browser_draw(const ui::Ui& ui, ui::Rect B, std::string_view track, ZorvikUi& st,
                                         std::string_view loaded) {
  ui::Painter& p = ui.painter();
  std::vector<BrowserCommand> out;

  // 1. The card; its header strip holds the search field and the lamps.
  const ui::Rect C = card(p, B, "PRESETS", palette::kZorvikOrange);
  const float top = B.min.y + 4;

  // 2. Auditioning is on until the lamp turns it off.
  if (st.audition == Audition::Unset) st.audition = Audition::On;

  // 3. The search field.
  const std::string before = st.search;
  text_field(ui, {{B.min.x + 96, top}, {B.min.x + 336, top + 20}}, "qw_search", st.search,
             "Search names, tags, sounds");

  // 4-6. The lamps, right to left.
  const ui::Rect close = span_x(B.max.x - 72, top, 62, 20);
  ui.expose("qw_close", close);
  if (lamp(ui, close, "qw_close", "Close", false, palette::kZorvikOrange).clicked) st.browser_open = false;

  const ui::Rect aud = span_x(close.min.x - 104, top, 96, 20);
  ui.expose("qw_aud", aud);
  const ui::Response aud_resp = lamp(ui, aud, "qw_aud", "AUDITION", st.audition == Audition::On, palette::kZorvikAmber);
  ui::hover_text(ui, aud_resp, "Play a short phrase of each preset as you pick it");
  if (aud_resp.clicked) st.audition = st.audition == Audition::On ? Audition::Off : Audition::On;

  const ui::Rect only = span_x(aud.min.x - 98, top, 90, 20);
  ui.expose("qw_onlyfav", only);
  if (lamp(ui, only, "qw_onlyfav", "\xE2\x98\x85 ONLY", st.fav_only, palette::kZorvikAmber).clicked)
    st.fav_only = !st.fav_only;

  // 7. The save row, on wide bodies only.
  if (B.width() > 980) {
    const ui::Rect field = span_x(only.min.x - 250, top, 170, 20);
    text_field(ui, field, "qw_save_name", st.save_name, "Name your sound");
    const ui::Rect save = span_x(field.max.x + 4, top, 66, 20);
    ui.expose("qw_save", save);
    const ui::Response save_resp = lamp(ui, save, "qw_save", "SAVE", false, palette::kZorvikGreen);
    ui::hover_text(ui, save_resp, "Save the current sound as a user preset, available in every project");
    if (save_resp.clicked) {
      const std::string_view name = utf8::trim(st.save_name);
      if (!name.empty()) {
        // The name is a view into st.save_name, so the command must take its own copy before that
        // text is cleared.
        out.push_back({"zorvik_preset_save", {{"track", std::string(track)}, {"name", std::string(name)}}});
        // Whatever the command answers: its error reaches the status line through the host.
        st.save_name.clear();
        st.category = 1;
      }
    }
  }

  // 8. The favourites, as a copy for the rest of the frame.
  const std::vector<std::string> favs = qw_favs(st);

  // 9-11. The rows and the filters.
  const std::vector<fx_presets::UserPreset> users = fx_presets::list("zorvik");
  const std::vector<BrowserRow> rows = browser_rows(users);
  const std::vector<std::string> words = query_words(st.search);
  const std::vector<const BrowserRow*> passed = passing_rows(rows, words, st.tag, st.fav_only, favs);

  // 12. The category rail.
  const float h = std::clamp((C.height() - 4) / float(kRailEntries), 16.0f, 28.0f);
  for (size_t i = 0; i < kRailEntries; ++i) {
    const ui::Rect e{{C.min.x, C.min.y + h * float(i)}, {C.min.x + kRailWidth, C.min.y + h * float(i) + h - 3}};
    const ui::Response resp = ui::sense(ui, e, ui.make_id("qw_cat", i));
    size_t count = 0;
    // Counted after search, tag and favourites but before the rail selection, so each number tells
    // what a click on that entry would show under the current filters. An entry at 0 is dimmed yet
    // can still be clicked.
    for (const BrowserRow* r : passed) count += in_entry(*r, i, favs) ? 1 : 0;
    const bool selected = i == st.category;
    if (selected) {
      p.rect_filled(e, 4, palette::kZorvikSelected);
      p.rect_filled({e.min, {e.min.x + 3, e.max.y}}, 1, palette::kZorvikOrange);
    } else if (resp.hovered) {
      p.rect_filled(e, 4, palette::kZorvikRaised);
    }
    const float mid = e.centre().y;
    const ui::Color label = selected ? palette::kZorvikBright : count == 0 ? palette::kZorvikDim : palette::kZorvikQuiet;
    widgets::caps(p, {e.min.x + 10, mid}, ui::Anchor::left_center(), upper_ascii(rail_label(i)), label);
    widgets::num(p, {e.min.x + 142, mid}, ui::Anchor::right_center(), uint64_t(count), 9.5f, palette::kZorvikDim);
    // The tag and scroll offset belonged to the previous entry's list. passed was already filtered
    // with the old tag, so dropping the tag shows in the grid from the next frame.
    if (resp.clicked) {
      st.category = uint32_t(i);
      st.scroll = 0;
      st.tag.reset();
    }
  }

  // 13. New search text starts the grid at its top.
  if (st.search != before) st.scroll = 0;

  // 14. The rows the selected entry shows.
  std::vector<const BrowserRow*> shown;
  shown.reserve(passed.size());
  for (const BrowserRow* r : passed)
    if (in_entry(*r, st.category, favs)) shown.push_back(r);

  // 15. The tag row.
  {
    float x = C.min.x + kListLeft;
    if (st.tag) {
      const ui::Rect on = span_x(x, C.min.y, widgets::text_width(p, *st.tag, kChipTextSize) + 30, 20);
      if (lamp(ui, on, "qw_tag_on", fmt::format("{}  \xC3\x97", *st.tag), true, palette::kZorvikOrange).clicked)
        st.tag.reset();
      x = on.max.x + 6;
    }
    // Taken after the lamp may have cleared the tag, and copied because a chip click below changes
    // st.tag while the loop still compares against it.
    const std::optional<std::string> selected = st.tag;
    size_t chips = 0;
    for (const auto& [t, n] : tag_counts(shown)) {
      if (selected && t == *selected) continue;
      // The post-increment lets 24 chips through and stops at the 25th; the selected tag is
      // skipped earlier and does not count.
      if (chips++ == kMaxChips) break;
      const float w = widgets::text_width(p, t, kChipTextSize) + 16;
      // Tags arrive most frequent first, so the row ends at the first that does not fit, even if a
      // later one is narrower.
      if (x + w > C.max.x) break;
      const ui::Rect chip = span_x(x, C.min.y, w, 20);
      const ui::Response resp = ui::sense(ui, chip, ui.make_id("qw_tag", t));
      p.rect_filled(chip, 10, resp.hovered ? palette::kZorvikRaised : palette::kZorvikWell);
      p.rect(chip, 10, palette::kZorvikBorder, 1.0f);
      widgets::text(p, chip.centre(), ui::Anchor::center(), t, kChipTextSize,
                    resp.hovered ? palette::kZorvikBright : palette::kZorvikQuiet);
      if (resp.clicked) {
        st.tag = std::string(t);
        st.scroll = 0;
      }
      x += w + 5;
    }
  }

  // 16. The grid, scrolled by the wheel while the pointer is over it.
  const ui::Rect G{{C.min.x + kListLeft, C.min.y + 28}, C.max};
  const GridLayout grid = grid_layout(G, shown.size());
  const std::optional<ui::Vec2> pointer = ui.input().pointer;
  if (pointer && G.contains(*pointer)) st.scroll -= ui.input().smooth_scroll.y;
  // This has to come before the clamp, which would let a NaN through because its comparisons are
  // false.
  if (!std::isfinite(st.scroll)) st.scroll = 0;
  // Clamped in every frame, since a filter can shorten the list and leave the old offset past its
  // end.
  st.scroll = std::clamp(st.scroll, 0.0f, grid.max_scroll);

  // 17. The cards in view.
  std::optional<std::string> toggled;
  p.push_clip(G);
  // Rows wholly above the view are skipped. Scrolled by 2.5 pitches with 3 columns, the loop
  // starts at row 2, card 6.
  const size_t first_row = size_t(std::floor(st.scroll / kRowPitch));
  for (size_t k = first_row * grid.columns; k < shown.size(); ++k) {
    const BrowserRow& r = *shown[k];
    const float y = G.min.y + kRowPitch * float(k / grid.columns) - st.scroll;
    // y never decreases as k grows, so no later card can be in view either.
    if (y >= G.max.y) break;
    if (y + kCardHeight <= G.min.y) continue;
    const float x = G.min.x + grid.pitch * float(k % grid.columns);
    const ui::Rect cr = span_x(x, y, grid.card_width, kCardHeight);
    const ui::Rect star = span_x(cr.max.x - 24, cr.min.y + 4, 20, 18);
    // The star is sensed first, so that a click on it is not also a click on the card.
    const ui::Response star_resp = ui::sense(ui, intersect(star, G), ui.make_id("qw_star", r.name));
    // The user flag is part of the id because a user preset and a factory preset may share a name.
    const ui::Response resp = ui::sense(ui, intersect(cr, G), ui.make_id("qw_pre", r.name, int(r.user)));
    const bool is_loaded = r.name == loaded;
    const bool fav = is_favourite(favs, r.name);

    p.rect_filled(cr, 5, is_loaded ? palette::kZorvikLoaded : resp.hovered ? palette::kZorvikRaised : palette::kZorvikWell);
    p.rect(cr, 5, is_loaded ? palette::kZorvikOrange : palette::kZorvikBorder, 1.0f);
    widgets::text(p, star.centre(), ui::Anchor::center(), fav ? kStarOn : kStarOff, 12,
                  fav ? palette::kZorvikAmber : star_resp.hovered ? palette::kZorvikQuiet : palette::kZorvikDim);
    widgets::text_clipped(p, {{cr.min.x + 10, cr.min.y + 3}, {star.min.x - 4, cr.min.y + 20}}, r.name,
                          palette::kZorvikBright, 12);
    const std::string_view about = r.user && r.about.empty() ? std::string_view("your preset") : r.about;
    widgets::text_clipped(p, {{cr.min.x + 10, cr.min.y + 19}, {cr.max.x - 8, cr.min.y + 32}}, about,
                          r.user ? palette::kZorvikGreen : palette::kZorvikQuiet, 9.5f);
    std::string third = fmt::format("{}  \xC2\xB7  ", r.category);
    join_tags(third, r, " \xC2\xB7 ");
    widgets::text_clipped(p, {{cr.min.x + 10, cr.min.y + 31}, {cr.max.x - 8, cr.max.y}}, third, palette::kZorvikDim,
                          8.5f);

    // Only noted here and applied after the loop, so all cards in this frame are drawn from the
    // same favourites.
    if (star_resp.clicked) toggled = std::string(r.name);
    if (resp.clicked) {
      // The patch command is queued ahead of the audition, so a caller working through the list in
      // order loads the preset first.
      out.push_back({"zorvik_patch", {{"track", std::string(track)}, {"preset", std::string(r.name)}, {"from", "panel"}}});
      if (st.audition == Audition::On) out.push_back({"zorvik_audition", {{"preset", std::string(r.name)}}});
    }
    if (resp.double_clicked) st.browser_open = false;
  }
  p.pop_clip();

  // The star click, after the grid: one list entry stands for every preset of the name.
  if (toggled) {
    // Changes the lasting list, not the copy in favs, so the star and the favourites filter follow
    // in the next frame.
    toggle_favourite(*st.favourites, *toggled);
    qw_save_favs(st);
  }

  // 18. The count.
  widgets::caps(p, {B.min.x + 348, B.min.y + 14}, ui::Anchor::left_center(), fmt::format("{} SHOWN", shown.size()),
                palette::kZorvikDim);
  return out;
}

}  // namespace zorvik
