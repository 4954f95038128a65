#pragma once
// The head line of an effect panel: a caps title followed by coloured tags and a numeric note,
// or a title with colour keys at the right; and the text measure both use.
#include <span>
#include <string_view>

#include "panels/ui/painter.h"

namespace fx::dynamics {

// A tag or a colour key of a head line.
struct Tag {
  std::string_view text;
  ui::Color color;
};

struct TextW {
  float width = 0.0f;    // the laid-out width plus the spacing part
  float spacing = 0.0f;  // spacing × the number of characters
};

// The width of the text set on one line in the family at `size` (no letter spacing), plus
// `spacing` for each character. Characters are Unicode scalar values of strictly decoded UTF-8;
// each byte that does not decode counts as one.
TextW text_w(ui::Painter& p, std::string_view text, ui::Family family, float size, float spacing);

// Title at the left, then the tags while they fit within 8 points of the right edge; the note
// (numeric font, 9 points) goes at the right edge when every tag was drawn and it fits after them.
void head(ui::Painter& p, ui::Rect r, std::string_view title, std::span<const Tag> tags, std::string_view note,
          ui::Color note_color);

// Keys (a swatch and a caps name in #9AA0A9) from the right edge leftwards, then the title, or
// the short title when only that fits before the keys, or no title.
void head_key(ui::Painter& p, ui::Rect r, std::string_view title, std::string_view short_title,
              std::span<const Tag> keys);

}  // namespace fx::dynamics
