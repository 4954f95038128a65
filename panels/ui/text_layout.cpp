#include "panels/ui/text_layout.h"

#include <imgui.h>

#include <algorithm>

#include "panels/ui/fonts.h"

namespace ui {

namespace detail {

char32_t decode_one(std::string_view s, size_t& i) {
  const uint8_t c0 = uint8_t(s[i]);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  // Continuation bytes that follow the lead byte.
  const size_t n = c0 >= 0xC2 && c0 < 0xE0 ? 1 : c0 >= 0xE0 && c0 < 0xF0 ? 2 : c0 >= 0xF0 && c0 < 0xF5 ? 3 : 0;
  if (n == 0 || i + n >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = c0 & (0x3F >> n);
  for (size_t k = 1; k <= n; ++k) {
    const uint8_t cb = uint8_t(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cb & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF do not decode.
  if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += n + 1;
  return cp;
}

}  // namespace detail

namespace {

// The advances of one style: the face is picked once for a whole text, not per character.
struct Advances {
  ImFont* font;
  const TextStyle& style;
  Advances(const FontSet* fonts, const TextStyle& s)
      : font(fonts ? fonts->pick(s) : nullptr), style(s) {}
  float operator()(char32_t c) const {
    if (!font || font->FontSize <= 0) return style.size * (style.family == Family::Num ? 0.6f : 0.55f);
    const ImWchar w = c <= 0xFFFF ? ImWchar(c) : ImWchar(0xFFFD);
    return font->GetCharAdvance(w) * style.size / font->FontSize;
  }
};

}  // namespace

float char_advance(const FontSet* fonts, const TextStyle& style, char32_t c) { return Advances(fonts, style)(c); }

namespace {

// Width of the text set on one line: its advances added in order, then the spacing between them.
float width_of(const Advances& advance, float spacing, std::string_view text) {
  float w = 0.0f;
  int n = 0;
  for_each_char(text, [&](std::string_view, char32_t c) {
    w += advance(c);
    ++n;
  });
  if (n > 1) w += spacing * float(n - 1);
  return w;
}

// Calls f(line) for each line of the text, split at its line breaks (a break byte is never part
// of a longer character, so the split is the one decoding finds); a text ending in a break ends
// in an empty line, an empty text is one empty line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  for (;;) {
    const size_t br = text.find('\n');
    if (br == std::string_view::npos) break;
    f(text.substr(0, br));
    text.remove_prefix(br + 1);
  }
  f(text);
}

}  // namespace

float line_width(const FontSet* fonts, const TextStyle& style, std::string_view text) {
  return width_of(Advances(fonts, style), style.spacing, text);
}

Vec2 text_size(const FontSet* fonts, const TextStyle& style, std::string_view text) {
  const Advances advance(fonts, style);
  float w = 0.0f;
  size_t lines = 0;
  for_each_line(text, [&](std::string_view line) {
    w = std::max(w, width_of(advance, style.spacing, line));
    ++lines;
  });
  return {w, float(lines) * style.size};
}

namespace {

struct Ch {
  std::string_view bytes;
  char32_t cp;
  float adv;
};

// Width of a run of characters set on one line.
float run_width(std::span<const Ch> run, float spacing) {
  float w = 0.0f;
  for (const Ch& c : run) w += c.adv;
  if (run.size() > 1) w += spacing * float(run.size() - 1);
  return w;
}

std::string join(std::span<const Ch> run) {
  std::string s;
  for (const Ch& c : run) s.append(c.bytes);
  return s;
}

// The width a row of `n` characters, whose advances add up to `sum` in row order, has with one
// more character of advance `adv`: what a row is tested against the wrap width with.
float grown_width(float sum, size_t n, float spacing, float adv) {
  const float run = sum + (n > 1 ? spacing * float(n - 1) : 0.0f);
  return run + (n == 0 ? 0.0f : spacing) + adv;
}

// The bytes of `row` kept before `mark` when the two set on one line must fit in `limit`: the
// most characters from the row's start that fit with the mark, none when not even one does.
// Each candidate is measured as `run_width` measures the row and mark together, advances added
// in order from the row's start.
size_t kept_before_mark(const Advances& advance, float spacing, std::string_view row, std::string_view mark,
                        float limit) {
  size_t mark_chars = 0;
  for_each_char(mark, [&](std::string_view, char32_t) { ++mark_chars; });
  size_t kept = 0, n = 0, at = 0;
  float sum = 0.0f;
  while (at < row.size()) {
    sum += advance(detail::decode_one(row, at));
    ++n;
    float w = sum;
    for_each_char(mark, [&](std::string_view, char32_t c) { w += advance(c); });
    if (n + mark_chars > 1) w += spacing * float(n + mark_chars - 1);
    if (w <= limit) kept = at;
  }
  return kept;
}

// The bytes a row of characters spans in the text it was laid out from (rows hold runs of
// consecutive characters).
std::string_view bytes_of(std::span<const Ch> row) {
  if (row.empty()) return {};
  const char* from = row.front().bytes.data();
  return {from, size_t(row.back().bytes.data() + row.back().bytes.size() - from)};
}

}  // namespace

TextBlock layout(const FontSet* fonts, const TextStyle& style, std::string_view text, const Wrap& wrap) {
  const float lh = wrap.line_height > 0 ? wrap.line_height : style.size;
  const float limit = wrap.width;
  const Advances advance(fonts, style);
  std::vector<std::vector<Ch>> rows(1);
  // The sum of the advances of the row under construction, added in row order (what
  // run_width adds up), so a row's width is not summed again for every character.
  float sum = 0.0f;
  // A row under construction grows character by character; when the next character would pass
  // the width the row is closed, at its last space unless breaking anywhere.
  for_each_char(text, [&](std::string_view bytes, char32_t cp) {
    if (cp == '\n') {
      rows.emplace_back();
      sum = 0.0f;
      return;
    }
    Ch ch{bytes, cp, advance(cp)};
    std::vector<Ch>& row = rows.back();
    if (row.empty() || grown_width(sum, row.size(), style.spacing, ch.adv) <= limit ||
        (cp == ' ' && !wrap.break_anywhere)) {
      row.push_back(ch);
      sum += ch.adv;
      return;
    }
    std::vector<Ch> next;
    if (!wrap.break_anywhere) {
      auto sp = std::find_if(row.rbegin(), row.rend(), [](const Ch& c) { return c.cp == ' '; });
      if (sp != row.rend()) {
        auto cut = sp.base();  // first character after the space
        next.assign(cut, row.end());
        row.erase(cut - 1, row.end());
      }
    }
    // Spaces that ended a row do not carry its width.
    while (!row.empty() && row.back().cp == ' ' && !wrap.break_anywhere) row.pop_back();
    next.push_back(ch);
    rows.push_back(std::move(next));
    sum = run_width(rows.back(), 0.0f);
  });

  TextBlock block;
  bool cut = wrap.max_rows > 0 && rows.size() > wrap.max_rows;
  if (cut) rows.resize(wrap.max_rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<Ch>& row = rows[i];
    std::string s;
    float w = 0.0f;
    if (cut && i + 1 == rows.size()) {
      // The last kept row ends in the overflow mark; characters go until row and mark fit.
      const size_t kept = kept_before_mark(advance, style.spacing, bytes_of(row), wrap.overflow, limit);
      while (bytes_of(row).size() > kept) row.pop_back();
      for_each_char(wrap.overflow, [&](std::string_view b, char32_t c) { row.push_back({b, c, advance(c)}); });
    }
    s = join(row);
    w = run_width(row, style.spacing);
    block.rows.push_back({std::move(s), {0.0f, float(i) * lh}, w});
    block.size.x = std::max(block.size.x, w);
  }
  block.size.y = float(block.rows.size()) * lh;
  return block;
}

ClippedRow clip_row(const FontSet* fonts, const TextStyle& style, std::string_view text, float width,
                    std::string_view overflow) {
  const Advances advance(fonts, style);
  // The first row grows as `layout` grows it when breaking anywhere; the text is cut when a
  // character would pass the width or a line break ends the row.
  size_t end = 0, n = 0;
  float sum = 0.0f;
  while (end < text.size()) {
    size_t next = end;
    const char32_t cp = detail::decode_one(text, next);
    if (cp == '\n') break;
    const float adv = advance(cp);
    if (n > 0 && !(grown_width(sum, n, style.spacing, adv) <= width)) break;
    sum += adv;
    ++n;
    end = next;
  }
  if (end == text.size()) return {text, false};
  return {text.substr(0, kept_before_mark(advance, style.spacing, text.substr(0, end), overflow, width)), true};
}

void paint(Painter& p, Vec2 top_left, const TextStyle& style, Color color, const TextBlock& block, float line_height) {
  const float dy = line_height > style.size ? (line_height - style.size) / 2 : 0.0f;
  for (const TextRow& r : block.rows) {
    if (r.text.empty()) continue;
    p.text_styled({top_left.x + r.pos.x, top_left.y + r.pos.y + dy}, style, color, r.text);
  }
}

Rect text_anchored(Painter& p, Anchor anchor, Vec2 pos, const TextStyle& style, Color color, std::string_view text) {
  // The rows `layout` sets without a width limit are the text's lines, painted here straight
  // from the text, so drawing it builds no block.
  const Rect r = anchor_rect(anchor, pos, text_size(p.fonts(), style, text));
  size_t i = 0;
  for_each_line(text, [&](std::string_view line) {
    if (!line.empty()) p.text_styled({r.min.x, r.min.y + float(i) * style.size}, style, color, line);
    ++i;
  });
  return r;
}

}  // namespace ui
