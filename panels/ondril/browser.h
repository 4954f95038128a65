#pragma once
// The preset browser's model: one list of every preset the synth can load (the factory presets,
// then the user presets of kind "ondril" from the user preset store), the category and search
// text the user chose, the rows that pass them in display order, the tag chips offered to narrow
// the search, the favourite and recent preset names and the selected row. The rows are filtered
// again only when one of their inputs changed.
//
// Favourites are not kept by the panel: they are sound ids "preset:ondril:" + the preset name in
// the engine's sound-browser preferences, so every instance sees the same stars. The panel asks
// for them once per panel state and keeps a copy here. Recents are the panel's own (a small file
// in the settings folder, recents.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondril::browser {

// The sound-id prefix of this synth's presets.
inline constexpr std::string_view kFavPrefix = "preset:ondril:";

// The category choice.
struct Cat {
  enum Kind : uint8_t { All, Fav, Recent, User, Factory } kind = All;
  size_t index = 0;  // the category's index in CATEGORIES, read only for Factory

  static Cat factory(size_t i) { return {Factory, i}; }
  friend bool operator==(const Cat& a, const Cat& b) {
    return a.kind == b.kind && (a.kind != Factory || a.index == b.index);
  }
};
// "All", "Fav", "Recent", "User" or "Factory(3)": the text widget ids are built from.
std::string debug_text(Cat c);

// One preset row.
struct Entry {
  std::string name;
  std::string description;  // factory description, or the user preset's about text
  std::string category;     // an empty user category reads "user"
  std::string tags;         // joined by single spaces
  std::string hay;          // the lower-cased search text
  double table = 0;         // the preset's osc1_table, 0 without one
  bool user = false;
};

// The inputs the shown rows were last filtered with; none (in `Browser::filter_key`) means the
// rows are stale and are filtered again before they are drawn.
struct FilterKey {
  int category = 0;
  size_t factory = 0;
  std::string query;
  size_t favs = 0;
  uint64_t generation = 0;
  friend bool operator==(const FilterKey&, const FilterKey&) = default;
};

// The most tag chips offered.
inline constexpr size_t kMaxChips = 14;
// The most recent names kept after a recorded load.
inline constexpr size_t kMaxRecents = 30;

struct Browser {
  std::optional<size_t> sel;  // selected row, an index into `shown`
  Cat cat;
  std::optional<FilterKey> filter_key;
  std::vector<Entry> entries;
  std::string query;
  std::vector<size_t> shown;  // indices into `entries`
  std::vector<std::pair<std::string, size_t>> chips;
  std::vector<std::string> favs;     // favourite preset names, in the preferences' order
  std::vector<std::string> recents;  // newest first
  std::optional<std::string> last_seen;
  std::optional<std::string> pending_audition;
  double audition_due = 0;  // host clock seconds
  float scroll = 0;
  bool browser_ready = false;     // the list was built for the current opening
  bool favs_asked = false;        // the favourites request went out
  bool recents_loaded = false;    // the recents file was read
  bool previewing = false;        // an audition was asked for since the last preview stop
  bool auto_off = false;          // the AUDITION latch is off
  bool audition_pending = false;  // an audition request awaits its answer
  bool focus_search = false;      // the search field takes the keyboard on the next frame
  uint64_t refilters = 0;         // filters actually run (a measure for tests and benchmarks)

  // Rebuilds `entries`: the factory presets in list order, then the store's user presets.
  void build();
  // Brings `shown`, `chips` and `sel` up to date; nothing when no input changed.
  void refilter();
  // The number of presets in a category.
  size_t count(Cat c) const;
  // Whether the name is a favourite (exact, case-sensitive).
  bool is_fav(std::string_view name) const;
};

// The favourite names of a "sound_list" answer: under "items" (an array in an object), each
// object whose "id" is a text beginning with the prefix gives the rest of it (the bare prefix an
// empty name); other items are skipped. An answer of another shape gives no names.
std::vector<std::string> fav_names(const nlohmann::json& answer);

}  // namespace ondril::browser
