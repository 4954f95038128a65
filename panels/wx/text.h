#pragma once
// Text helpers every panel sets its words with: anchored text at a chosen weight of the "ui"
// family, its measurement, and wrapped paragraphs.
#include <string_view>

#include "panels/ui/align.h"
#include "panels/ui/painter.h"

namespace wx {

// The text in the "ui" family at `size` and `weight` (400, 510, 600), anchored at `pos`.
// Answers the text's rectangle.
ui::Rect text_w(ui::Painter& p, ui::Anchor anchor, std::string_view text, ui::Vec2 pos, float size, int weight,
                ui::Color color);

// Width of the text set on one line in the "ui" family at `size`, default weight.
float text_width(ui::Painter& p, std::string_view text, float size);

// Wrapped text in the "ui" family, rows 1.42 × size apart, wrapped at max(width, 10) points (a
// width that is not a number counts as 10), top-left at (x, y). Answers the block's height.
float paragraph(ui::Painter& p, std::string_view text, ui::Color color, float x, float y, float width, float size);

}  // namespace wx
