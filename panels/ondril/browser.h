#pragma once
// The preset browser's model as the panel's frame and header use it: the favourite preset names
// with the rule that reads them from the sound browser's answer, and the flags that say whether
// the browser's list is up to date for this opening, whether a preview plays and whether an
// audition awaits its answer.
//
// Favourites are not kept by the panel: they are sound ids "preset:ondril:" + the preset name in
// the engine's sound-browser preferences, so every instance sees the same stars. The panel asks
// for them once per panel state and keeps a copy here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ondril::browser {

// The sound-id prefix of this synth's presets.
inline constexpr std::string_view kFavPrefix = "preset:ondril:";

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

struct Browser {
  std::optional<FilterKey> filter_key;
  std::vector<std::string> favs;  // favourite preset names, in the preferences' order
  bool browser_ready = false;     // the list was built for the current opening
  bool favs_asked = false;        // the favourites request went out
  bool previewing = false;        // an audition was asked for since the last preview stop
  bool audition_pending = false;  // an audition request awaits its answer

  // Whether the name is a favourite (exact, case-sensitive).
  bool is_fav(std::string_view name) const;
};

// The favourite names of a "sound_list" answer: under "items" (an array in an object), each
// object whose "id" is a text beginning with the prefix gives the rest of it (the bare prefix an
// empty name); other items are skipped. An answer of another shape gives no names.
std::vector<std::string> fav_names(const nlohmann::json& answer);

}  // namespace ondril::browser
