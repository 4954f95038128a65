#pragma once
// The icon glyphs the buttons and the search field draw. They come from the editor's icon set
// when the build has it; otherwise the two glyphs these helpers need (the magnifier and the
// cross) are drawn here and other icons draw nothing.
#include <cstdint>

#include "panels/ui/painter.h"

namespace wx {

inline constexpr uint8_t kNoIcon = 255;
inline constexpr uint8_t kIconSearch = 28;
inline constexpr uint8_t kIconCross = 32;

void icon(ui::Painter& p, ui::Rect rect, uint8_t number, ui::Color color);

}  // namespace wx
