#pragma once
// Editor sizes: each row's default, minimum and maximum (points, footer included), and the last
// size per plug-in id, kept for the process so the next editor of that row opens at it.
#include <optional>
#include <string_view>

#include "panels/ui/geom.h"

namespace gui::editor {

inline constexpr float kFooter = 22.0f;

struct SizeRange {
  ui::Vec2 def, min, max;
};

// The range of a device's editor: its record's editor size, else the effect panels' one; `panel`
// is the panel's own preferred size, when it has one (a fixed editor size ignores it).
SizeRange sizes(std::string_view device_id, std::optional<ui::Vec2> panel);

// Clamps a size to the range.
ui::Vec2 clamp_size(const SizeRange& r, ui::Vec2 s);

// The last size an editor of this plug-in id had, and remembering it.
std::optional<ui::Vec2> last_size(std::string_view plugin_id);
void remember_size(std::string_view plugin_id, ui::Vec2 size);

}  // namespace gui::editor
