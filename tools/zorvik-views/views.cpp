/*
 * Looks views up by name and joins their usage texts, both by calling each package's table
 * function in array order.
 */
#include "tools/zorvik-views/views.h"

#include <array>

namespace zorvik_views {

namespace {

using Table = std::span<const View> (*)();
// One line per view package.
constexpr std::array<Table, 5> kTables{&kit_views, &voice_views, &pattern_views, &browser_views, &panel_views};

}  // namespace

std::optional<std::string> no_args(std::span<const std::string> a) {
  if (!a.empty()) return "takes no arguments";
  return std::nullopt;
}

// Compares the whole name, so "knob:cutoff" must be split before the call; the first match wins,
// and an unknown name gives null.
const View* find_view(std::string_view name) {
  for (Table t : kTables)
    for (const View& v : t())
      if (v.name == name) return &v;
  return nullptr;
}

std::string view_usages() {
  std::string out;
  for (Table t : kTables)
    for (const View& v : t()) {
      // Skipped before the first entry, giving "pattern, pattern-seq".
      if (!out.empty()) out += ", ";
      out += v.usage;
    }
  return out;
}

}  // namespace zorvik_views
