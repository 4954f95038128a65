#pragma once
// The sample instrument panel's instrument picker: the list of installed instruments read from
// the instruments reply, the picker card with the loaded instrument's thumbnail and name, its
// popup list (one row per instrument and the import row), the empty-library link, and the
// device's wordmark. The picker sends nothing: it answers the user's choice to the panel.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/sampled_art/art.h"
#include "panels/ui/context.h"

namespace panels::sampled {

// One installed instrument as the picker shows it.
struct Entry {
  std::string name;
  std::string path;    // what a click on its row answers
  std::string family;  // shown upper-cased under the name; picks the built-in thumbnail
  std::string thumb_key;             // the thumbnail's texture key, made once
  std::optional<std::string> thumb;  // the reply's thumbnail path (empty: none)

  // The thumbnail's image source, worked out again when the cache first asks for it.
  art::ArtSource thumb_source() const;
};

// The entries of an instruments reply: its "installed" array in order, or an empty list when
// the reply is no object or holds no such array. Missing or non-text fields read as empty texts.
std::vector<Entry> entries(const nlohmann::json& reply);

// What the picker answers for the import row and the empty-library link.
inline constexpr std::string_view kImportSfz = "Import SFZ\u2026";

// The picker over `rect`: nothing without a list; the empty-library link with an empty one; else
// the card and, while it is open, its list (no taller than the editor's view, scrolling inside).
// `selected` is an index of `list` (the loaded instrument), `name` its display name. Answers the
// clicked row's path or `kImportSfz`.
std::optional<std::string> picker(const ui::Ui& ui, const std::optional<std::vector<Entry>>& list,
                                  art::ArtCache& cache, ui::Rect rect, std::string_view salt,
                                  std::optional<size_t> selected, std::optional<std::string_view> name);

// "PENDRA" at `size` with letter spacing 0.32 × size, left edge at x, centred on `centre_y`;
// answers its box.
ui::Rect wordmark(ui::Painter& p, ui::Color colour, float x, float centre_y, float size);

}  // namespace panels::sampled
