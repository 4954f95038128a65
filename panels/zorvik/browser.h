#pragma once
// The Zorvik preset browser: the user presets of the synth and its factory presets as cards in a
// scrolling grid, filtered by search words, a category rail, a tag row and a favourites-only
// switch; a click loads a preset (and auditions it), a star marks a favourite, the save row
// stores the present sound as a user preset. It fills the panel's body while the panel state's
// `browser_open` holds.
//
// The favourite names live in "<settings>/presets/zorvik-favourites.txt", one name per line,
// read once per panel state and rewritten whole on every star click.
//
// The frame itself is drawn by `browser_draw`, which answers the commands the frame's clicks
// ask for; `zorvik_browser` sends them through the panel host (host::PanelHost) in that order.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dsp/zorvik/presets.h"
#include "engine/fx_presets/user_preset.h"
#include "panels/ui/context.h"
#include "panels/zorvik/state.h"

namespace zorvik {

// ---- rows ----

// One listed preset, its texts views into the user preset list or the factory presets it was
// made from (both outlive the frame's rows).
struct BrowserRow {
  std::string_view name, about, category;  // a user row's category is "user"
  std::span<const std::string> user_tags;
  std::span<const std::string_view> factory_tags;
  bool user = false;
  std::string_view lowered;  // the search text when it is known ahead (factory rows), else empty

  size_t tag_count() const { return user ? user_tags.size() : factory_tags.size(); }
  std::string_view tag(size_t i) const { return user ? std::string_view(user_tags[i]) : factory_tags[i]; }
  bool has_tag(std::string_view t) const;
};

// The rail's entries; the value of `ZorvikUi::category` indexes them.
inline constexpr size_t kRailEntries = 3 + dsp::zorvik::presets::CATEGORIES.size();
std::string_view rail_label(size_t entry);  // entries past the last read as the last

// The rows of one frame: the user presets in their listing order, then the factory presets.
std::vector<BrowserRow> browser_rows(std::span<const fx_presets::UserPreset> users);

// A row's search text, lower-cased: "{name} {about} {tags}" for a user row, "{name} {about}
// {category} {tags}" for a factory row, the tags joined by single blanks.
std::string search_text(const BrowserRow& row);
// The query's words: the search text split at white space, each lower-cased.
std::vector<std::string> query_words(std::string_view search);

// Whether the name is in the favourites (exact match).
bool is_favourite(std::span<const std::string> favourites, std::string_view name);

// The rows of `rows` that pass the query words (every word a substring of the search text), the
// tag filter and the favourites-only switch, user rows first as given.
std::vector<const BrowserRow*> passing_rows(std::span<const BrowserRow> rows, std::span<const std::string> words,
                                            const std::optional<std::string>& tag, bool fav_only,
                                            std::span<const std::string> favourites);
// Whether a row is shown under a rail entry: entry 0 every row, 1 the favourites, 2 and above the
// rows whose category is the entry's label.
bool in_entry(const BrowserRow& row, size_t entry, std::span<const std::string> favourites);

// The tags of the rows with how often each occurs, most frequent first, ties in byte order.
std::vector<std::pair<std::string_view, size_t>> tag_counts(std::span<const BrowserRow* const> rows);

// The grid over area `g` for `shown` cards: columns, column pitch and card width, grid rows and
// the largest scroll offset.
struct GridLayout {
  size_t columns = 1;
  float pitch = 0.0f, card_width = 0.0f;
  size_t rows = 0;
  float max_scroll = 0.0f;
};
inline constexpr float kRowPitch = 48.0f, kCardHeight = 43.0f;
GridLayout grid_layout(ui::Rect g, size_t shown);

// ---- favourites file ----

// "<settings>/presets/zorvik-favourites.txt", beside the synth's user preset folder.
std::filesystem::path favourites_file();
// The names of a favourites file's text: its lines without one "\r" before a line end, kept
// untrimmed, empty lines skipped.
std::vector<std::string> favourite_names(std::string_view text);
// The names joined by "\n", with no line end after the last.
std::string favourites_text(std::span<const std::string> names);
// The favourites, read from the file when the state has none yet (a file that cannot be read
// gives none); the state keeps them from then on.
const std::vector<std::string>& qw_favs(ZorvikUi& state);
// Writes the state's favourites, when loaded, creating the presets folder if needed. The file is
// replaced through a temporary sibling, so a failed write leaves the old list whole; a file that
// cannot be read as a favourites list is kept beside it as "zorvik-favourites.txt.unreadable"
// before it is replaced. Every failure is ignored.
void qw_save_favs(const ZorvikUi& state);
// Removes the first occurrence of the name, or appends it when it is missing.
void toggle_favourite(std::vector<std::string>& favourites, std::string_view name);

// ---- the frame ----

struct BrowserCommand {
  std::string name;
  nlohmann::json args;
};

// Draws the browser over `body` and applies the frame's input to `state`; answers the commands
// to send, in order. `loaded` is the loaded preset's name ("Init" when none).
std::vector<BrowserCommand> browser_draw(const ui::Ui& ui, ui::Rect body, std::string_view track, ZorvikUi& state,
                                         std::string_view loaded);

template <class Host>
void zorvik_browser(Host& host, const ui::Ui& ui, ui::Rect body, std::string_view track, ZorvikUi& state,
                    std::string_view loaded) {
  for (const BrowserCommand& c : browser_draw(ui, body, track, state, loaded)) host.command(c.name, c.args);
}

}  // namespace zorvik
