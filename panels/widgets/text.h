#pragma once
// The text helpers every control and panel sets its words with: anchored text in the "ui" and
// "num" families, its measurement, one-row text cut with "…", wrapped paragraphs and the
// small-capital captions of knobs, fields and read-outs. Every helper takes the painter, where
// the text goes, the text, then its size and colour.
#include <cstdint>
#include <string_view>

#include "panels/ui/align.h"
#include "panels/ui/painter.h"

namespace widgets {

// Anchored text in the "ui" family at `weight` (400, 510, 600); answers its rectangle.
ui::Rect text(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view text, float size, ui::Color color,
              int weight = 400);
ui::Rect text(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, uint64_t number, float size, ui::Color color);

// Anchored text in the "num" (monospace) family; answers its rectangle.
ui::Rect num(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view text, float size, ui::Color color);
ui::Rect num(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, uint64_t number, float size, ui::Color color);

// One row of "ui" text at `size`, at most max(rect width, 1) points wide (cut anywhere and ended
// with "…" when it does not fit), left edge on the rectangle's left, centred vertically.
void text_clipped(ui::Painter& p, ui::Rect rect, std::string_view text, ui::Color color, float size);

// Width of the text set on one line in the "ui" family at `size`, default weight.
float text_width(ui::Painter& p, std::string_view text, float size);
// Wrapped text in the "ui" family, rows 1.42 × size apart, wrapped at max(width, 10) points (a
// width that is not a number counts as 10), top-left at `pos`. Answers the block's height.
float paragraph(ui::Painter& p, ui::Vec2 pos, std::string_view text, float width, float size, ui::Color color);
// The height `paragraph` answers for the text, without painting it.
float paragraph_height(const ui::FontSet* fonts, std::string_view text, float width, float size);
// A caption: "ui" family at 9.5 points with 0.9 points of letter spacing, anchored at `pos`.
// The case is left as passed (callers pass capitals). Answers its rectangle.
ui::Rect caps(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view text, ui::Color color);

inline constexpr float kCapsSize = 9.5f;
inline constexpr float kCapsSpacing = 0.9f;
// The smallest a caption is set to fit its place.
inline constexpr float kCapsFloor = 8.0f;

// A caption that must stay within `width` points (the control it names): set as `caps` sets it
// when it fits, else with less letter spacing, then smaller down to kCapsFloor. Answers its
// rectangle.
ui::Rect caps_within(ui::Painter& p, ui::Vec2 pos, ui::Anchor anchor, std::string_view text, ui::Color color,
                     float width);

}  // namespace widgets
