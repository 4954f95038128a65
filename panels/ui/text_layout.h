#pragma once
// Text layout the panels need beyond what Dear ImGui 1.86 sets: letter spacing, a chosen line
// height for wrapped paragraphs, one-row text cut with an overflow mark ("…"), and weights picked
// from the static faces of the font set. A layout is a plain block of rows that a painter paints;
// the same measurements serve both painters, so a recorded frame has the geometry of a drawn one.
//
//   TextBlock b = layout(p.fonts(), {Family::Ui, 12}, "Some words", {.width = 80, .line_height = 17});
//   paint(p, {x, y}, {Family::Ui, 12}, colour, b);
#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/align.h"
#include "panels/ui/painter.h"

namespace ui {

// One laid-out row: its text and where it sits in the block (top-left corner, relative).
struct TextRow {
  std::string text;
  Vec2 pos;
  float width = 0.0f;
};

// A laid-out block: its rows and the size of the whole block. An empty text has one empty row.
struct TextBlock {
  std::vector<TextRow> rows;
  Vec2 size;
};

// The mark a cut text ends in.
inline constexpr std::string_view kEllipsis = "\u2026";

struct Wrap {
  float width = std::numeric_limits<float>::infinity();  // rows break to stay within this
  float line_height = 0.0f;  // distance between rows; 0: the font size
  size_t max_rows = 0;       // 0: no limit; a text that needs more is cut and ends in `overflow`
  bool break_anywhere = false;  // break between any two characters, not only at spaces
  std::string_view overflow = kEllipsis;
};

// Calls f(bytes of the character, code point) for every character of UTF-8 text; bytes that do
// not decode count as U+FFFD one at a time.
template <class F>
void for_each_char(std::string_view text, F&& f);

// The advance of one character in the style, without letter spacing. With no fonts a fixed
// advance is used (0.55 × size in "ui", 0.6 × size in "num").
float char_advance(const FontSet* fonts, const TextStyle& style, char32_t c);
// The width of `text` set on one line: the advances plus the letter spacing between characters.
// Line breaks are not treated specially here; see `layout`.
float line_width(const FontSet* fonts, const TextStyle& style, std::string_view text);

// Lays the text out: line breaks in the text start new rows, rows wrap at `wrap.width`, at most
// `wrap.max_rows` rows are kept.
TextBlock layout(const FontSet* fonts, const TextStyle& style, std::string_view text, const Wrap& wrap = {});

// The one row `layout` sets for the text with {.width = width, .max_rows = 1, .break_anywhere =
// true, .overflow = overflow}, found without building a block: `head` is the whole text when it
// fits on one row (and has no line break); otherwise the text is cut, `head` is the longest start
// of its first line that fits together with `overflow`, and the row is `head` then `overflow`.
struct ClippedRow {
  std::string_view head;  // a part of the text passed
  bool cut = false;
};
ClippedRow clip_row(const FontSet* fonts, const TextStyle& style, std::string_view text, float width,
                    std::string_view overflow = kEllipsis);

// Calls f(text of the row) and answers what f answers: the head itself, or for a cut row the head
// then `overflow` put together on the stack (a row longer than the buffer, wider than any panel,
// on the heap). `overflow` is the mark the row was cut for.
template <class F>
decltype(auto) with_row_text(const ClippedRow& row, F&& f, std::string_view overflow = kEllipsis) {
  if (!row.cut) return f(row.head);
  char buf[256];
  if (row.head.size() + overflow.size() > sizeof buf)
    return f(std::string_view(std::string(row.head) + std::string(overflow)));
  std::copy(row.head.begin(), row.head.end(), buf);
  std::copy(overflow.begin(), overflow.end(), buf + row.head.size());
  return f(std::string_view(buf, row.head.size() + overflow.size()));
}

// Paints the rows of the block with its top-left corner at `top_left`. Within a row taller than
// the font (a line height above the size), the text sits centred.
void paint(Painter& p, Vec2 top_left, const TextStyle& style, Color color, const TextBlock& block,
           float line_height = 0.0f);

// The size of the block `layout` sets for the text without a width limit (one row per line, rows
// one font size apart), measured without building it.
Vec2 text_size(const FontSet* fonts, const TextStyle& style, std::string_view text);

// Text set on one line per line break of the text (no wrapping), anchored at `pos` and painted
// in the colour; answers the block's rectangle. An empty text paints nothing and answers a
// zero-width rectangle one line high.
Rect text_anchored(Painter& p, Anchor anchor, Vec2 pos, const TextStyle& style, Color color, std::string_view text);

// --- implementation of the template ---

namespace detail {
char32_t decode_one(std::string_view text, size_t& i);
}

template <class F>
void for_each_char(std::string_view text, F&& f) {
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    char32_t c = detail::decode_one(text, i);
    f(text.substr(start, i - start), c);
  }
}

}  // namespace ui
