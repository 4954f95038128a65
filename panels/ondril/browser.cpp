/*
 * Turns the factory and user presets into searchable rows and narrows them to what the list shows.
 * build() fills `entries` and clears `filter_key`; refilter() then works out `shown`, `chips` and
 * `sel`, and returns early while the key of its inputs is unchanged. `shown` holds positions in
 * `entries`, so refilter() has to run after a build() before the rows are used. count() and
 * is_fav() read the same lists without changing them, and fav_names() picks favourite names out of
 * a JSON answer.
 */
#include "panels/ondril/browser.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/dsp/ondril/presets.h"
#include "engine/fx_presets/store.h"

namespace ondril::browser {

namespace {

namespace presets = dsp::ondril::presets;

constexpr std::string_view kKind = "ondril";
constexpr size_t kLastCategory = presets::CATEGORIES.size() - 1;

// ASCII letters lowered, every other byte kept (names and tags may hold UTF-8).
void lower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

template <class Texts>
std::string joined(const Texts& texts) {
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

double table_of(const dsp::ParamMap& params) {
  // A preset that does not set osc1_table reads as table 0.
  const auto it = params.find("osc1_table");
  return it == params.end() ? 0.0 : it->second;
}

// The words of a text split at white space.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const size_t b = i;
    while (i < text.size() && !space(text[i])) ++i;
    // A run of spaces or a trailing space gives no empty word: "warm  pad " becomes "warm" and
    // "pad".
    if (i > b) out.emplace_back(text.substr(b, i - b));
  }
  return out;
}

int kind_code(Cat c) { return int(c.kind); }

}  // namespace

std::string debug_text(Cat c) {
  switch (c.kind) {
    case Cat::All: return "All";
    case Cat::Fav: return "Fav";
    case Cat::Recent: return "Recent";
    case Cat::User: return "User";
    case Cat::Factory: break;
  }
  return fmt::format("Factory({})", c.index);
}

void Browser::build() {
  entries.clear();
  for (const presets::Preset& p : presets::all()) {
    Entry e;
    e.name = std::string(p.name);
    e.description = std::string(p.description);
    e.category = std::string(p.category);
    e.tags = joined(p.tags);
    e.hay = e.name + ' ' + e.category + ' ' + e.tags + ' ' + e.description;
    lower(e.hay);
    e.table = table_of(p.params);
    entries.push_back(std::move(e));
  }
  for (fx_presets::UserPreset& u : fx_presets::list(kKind)) {
    Entry e;
    e.tags = joined(u.tags);
    // The search text copies the name, category and about text, so it must be made before they are
    // moved out below. The added "user" lets a search for that word find these rows.
    e.hay = u.name + ' ' + u.category + ' ' + e.tags + ' ' + u.about + " user";
    lower(e.hay);
    e.name = std::move(u.name);
    e.description = std::move(u.about);
    e.category = u.category.empty() ? "user" : std::move(u.category);
    e.table = table_of(u.params);
    e.user = true;
    entries.push_back(std::move(e));
  }
  browser_ready = true;
  // The key holds only the number of entries, so a rebuilt list of the same length would look
  // unchanged; clearing it forces the next refilter() to run.
  filter_key.reset();
}

void Browser::refilter() {
  // The index counts only for Factory and is zero otherwise, so a leftover index causes no new
  // filtering. 12 recents and 300 entries give the generation 300012.
  FilterKey key{kind_code(cat), cat.kind == Cat::Factory ? cat.index : 0, query, favs.size(),
                uint64_t(recents.size()) + 1000 * uint64_t(entries.size())};
  if (filter_key == key) return;
  ++refilters;

  std::vector<std::string> words = words_of(query);
  for (std::string& w : words) lower(w);
  auto passes = [&](const Entry& e) {
    // Every word must occur somewhere in the search text, also inside a longer word. With no words
    // all_of is true, so an empty query passes every row.
    return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return e.hay.find(w) != std::string::npos; });
  };

  shown.clear();
  if (cat.kind == Cat::Recent) {
    for (const std::string& name : recents) {
      // Rows follow the order of `recents`. The first entry of that name is taken, so a factory
      // preset, listed earlier, wins over a user preset of the same name; a name without an entry
      // is skipped.
      const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
      if (it != entries.end() && passes(*it)) shown.push_back(size_t(it - entries.begin()));
    }
  } else {
    const std::string_view wanted = presets::CATEGORIES[std::min(cat.index, kLastCategory)];
    for (size_t i = 0; i < entries.size(); ++i) {
      const Entry& e = entries[i];
      bool in = true;
      switch (cat.kind) {
        case Cat::Fav: in = is_fav(e.name); break;
        case Cat::User: in = e.user; break;
        case Cat::Factory: in = !e.user && e.category == wanted; break;
        default: break;
      }
      if (in && passes(e)) shown.push_back(i);
    }
  }

  // Tags counted over the shown rows, in row order; the query's own words are not offered.
  chips.clear();
  for (size_t i : shown)
    for (std::string& tag : words_of(entries[i].tags)) {
      const auto it = std::find_if(chips.begin(), chips.end(), [&](const auto& c) { return c.first == tag; });
      if (it != chips.end()) ++it->second;
      else chips.emplace_back(std::move(tag), 1);
    }
  // Only whole words count here: the query "war" still offers the tag "warm", while "warm" removes
  // it, whatever the tag's case.
  std::erase_if(chips, [&](const auto& c) {
    std::string l = c.first;
    lower(l);
    return std::find(words.begin(), words.end(), l) != words.end();
  });
  // Highest count first, then by name; tags are unique in `chips`, so the order is fully
  // determined before the list is cut.
  std::sort(chips.begin(), chips.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  if (chips.size() > kMaxChips) chips.resize(kMaxChips);

  // The selection is a position, so with 5 rows left a `sel` of 5 or more is dropped.
  if (sel && *sel >= shown.size()) sel.reset();
  filter_key = std::move(key);
}

size_t Browser::count(Cat c) const {
  switch (c.kind) {
    case Cat::All: return entries.size();
    case Cat::Fav: return favs.size();
    case Cat::Recent: return recents.size();
    case Cat::User: return size_t(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.user; }));
    case Cat::Factory: break;
  }
  const std::string_view wanted = presets::CATEGORIES[std::min(c.index, kLastCategory)];
  return size_t(std::count_if(entries.begin(), entries.end(),
                              [&](const Entry& e) { return !e.user && e.category == wanted; }));
}

bool Browser::is_fav(std::string_view name) const {
  return std::find(favs.begin(), favs.end(), name) != favs.end();
}

std::vector<std::string> fav_names(const nlohmann::json& answer) {
  std::vector<std::string> names;
  if (!answer.is_object()) return names;
  const auto items = answer.find("items");
  if (items == answer.end() || !items->is_array()) return names;
  for (const nlohmann::json& item : *items) {
    if (!item.is_object()) continue;
    const auto id = item.find("id");
    if (id == item.end() || !id->is_string()) continue;
    // get_ref throws when the value is not a string, so the is_string check must come first.
    const std::string& text = id->get_ref<const std::string&>();
    if (text.starts_with(kFavPrefix)) names.push_back(text.substr(kFavPrefix.size()));
  }
  return names;
}

}  // namespace ondril::browser
