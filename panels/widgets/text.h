#pragma once
// Text drawing of the widgets: anchored text in the "ui" and "num" families, one-row text cut
// with "…", and the small-capital captions of knobs, fields and read-outs.
#include <cstdint>
#include <string_view>

#include "panels/ui/align.h"
#include "panels/ui/painter.h"

namespace widgets {

// Anchored text in the "ui" family; answers its rectangle.
ui::Rect text(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view text, float size, ui::Color color);
ui::Rect text(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, uint64_t number, float size, ui::Color color);

// Anchored text in the "num" (monospace) family; answers its rectangle.
ui::Rect num(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view text, float size, ui::Color color);
ui::Rect num(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, uint64_t number, float size, ui::Color color);

// One row of "ui" text at `size`, at most max(rect width, 1) points wide (cut anywhere and ended
// with "…" when it does not fit), left edge on the rectangle's left, centred vertically.
void text_clipped(ui::Painter& p, ui::Rect rect, std::string_view text, ui::Color color, float size);

// A caption: "ui" family at 9.5 points with 0.9 points of letter spacing, anchored at `pos`.
// The case is left as passed (callers pass capitals). Answers its rectangle.
ui::Rect caps(ui::Painter& p, ui::Anchor anchor, std::string_view text, ui::Color color, ui::Vec2 pos);

inline constexpr float kCapsSize = 9.5f;
inline constexpr float kCapsSpacing = 0.9f;

}  // namespace widgets
