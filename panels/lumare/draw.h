#pragma once
// The chord panel's small drawing helpers shared by its cards: the card frame with its accent
// bar and caption, a wheel-scrolled offset, and one line of text that shrinks in half-point
// steps to a minimum size and is then cut with "…".
#include <string_view>

#include "panels/ui/align.h"
#include "panels/ui/color.h"
#include "panels/ui/context.h"
#include "panels/ui/painter.h"

namespace lumare {

// A card over `rect`: the raised fill with radius 5, a 1-point outline inside it, and when
// `title` is not empty a 3 x 9 accent bar and the title as a caption. Answers the inner rect
// (x + 8, y + 24)-(X - 8, Y - 6), the same with or without a title.
ui::Rect card(ui::Painter& p, ui::Rect rect, std::string_view title, ui::Color accent);

// The size `fit_text` draws at: `size` less half points while the text is wider than
// `max_width`, stopping once the size is not above `min_size`.
float fitted_size(ui::Painter& p, std::string_view text, float size, float min_size, float max_width);

// One line at `position` with `align`: at the fitted size when it fits, else cut with "…" in a
// box `max_width` wide and size + 4 high centred on position.y, placed by the horizontal anchor.
void fit_text(ui::Painter& p, ui::Vec2 position, ui::Anchor align, std::string_view text, ui::Color colour, float size,
              float min_size, float max_width);

}  // namespace lumare
