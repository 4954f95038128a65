/*
 * Paints small meters and text boxes straight from the values passed in, keeping nothing between
 * calls, and turns a frequency into note text. In the two bar meters the background goes down
 * first, then the bar and its marks, and the outline last so that it stays whole.
 */
#include "panels/kitx/meters.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"
#include "panels/widgets/text.h"
#include "engine/util/pitch_classes.h"

namespace kitx {

namespace {
}  // namespace

void gr_meter(ui::Painter& p, ui::Rect r, ui::Color color, float reduction, float range) {
  p.rect_filled(r, 2, palette::kBackground);
  // One unit stays free at the top and bottom for the outline. At height 102, a reduction of 6 in
  // a range of 24 gives a bar of 25.
  const float inner = r.height() - 2;
  const float f = std::clamp(reduction / range, 0.0f, 1.0f);  // NaN (range 0, reduction 0) draws no bar
  const float h = f * inner;
  if (h > 0.5f) p.rect_filled({{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.min.y + 1 + h}}, 1, color);
  const float step = range > 18 ? 6.0f : 3.0f;
  // A range of 24 has ticks at 6, 12 and 18; the end of the range gets none.
  for (float s = step; s < range; s += step) {
    const float y = std::round(r.min.y + 1 + inner * s / range) + 0.5f;
    p.line({r.min.x, y}, {r.min.x + 3, y}, palette::kTextFaint, 1.0f);
  }
  p.rect(r, 2, palette::kOutline, 1.0f);
}

void bipolar_meter(ui::Painter& p, ui::Rect r, ui::Color neg, ui::Color pos, float value) {
  p.rect_filled(r, 2, palette::kBackground);
  const float c = (r.min.x + r.max.x) / 2;
  const float e = c + std::clamp(value, -1.0f, 1.0f) * (r.width() / 2 - 1);
  // Sorting c and e keeps the corners in order when the value is negative and the bar runs left.
  p.rect_filled({{std::min(c, e), r.min.y + 1}, {std::max(c, e), r.max.y - 1}}, 0, value < 0 ? neg : pos);
  p.line({c, r.min.y}, {c, r.max.y}, palette::kTextFaint, 1.0f);
  p.rect(r, 2, palette::kOutline, 1.0f);
}

void readout(ui::Painter& p, ui::Rect r, std::string_view label, std::string_view value, ui::Color color) {
  p.rect_filled(r, 3, palette::kBackground);
  p.rect(r, 3, palette::kOutline, 1.0f);
  widgets::caps(p, {r.min.x + 8, r.min.y + 10}, ui::Anchor::left_center(), label, palette::kTextFaint);
  // Characters are counted, not bytes, so a multi-byte sign takes one place in the width estimate.
  size_t chars = 0;
  ui::for_each_char(value, [&](std::string_view, char32_t) { ++chars; });
  // The size is the smaller of a height share and a width fit at 0.62 of the size per character. A
  // box of 80 × 40 with 8 characters gets min(16.8, 12.9) = 12.9. Counting at least 4 characters
  // keeps the size steady for shorter values.
  const float s = std::clamp(std::min(0.42f * r.height(), (r.width() - 16) / (0.62f * float(std::max<size_t>(chars, 4)))),
                             9.5f, 19.0f);
  widgets::num(p, {r.min.x + 8, r.max.y - s / 2 - 5}, ui::Anchor::left_center(), value, s, color);
}

void well(ui::Painter& p, ui::Rect r) { p.rect_filled(r, 4, palette::kBackground); }

void well_frame(ui::Painter& p, ui::Rect r) {
  p.rect(r, 4, palette::kOutline, 1.0f);
  p.rect({{r.min.x - 1, r.min.y - 1}, {r.max.x + 1, r.max.y + 1}}, 5, palette::kEdge, 1.0f);
}

std::string note_of(double hz) {
  // Written as a negation so that NaN returns empty text too.
  if (!(hz > 0)) return {};
  const double m = 12.0 * std::log2(hz / 440.0) + 69.0;
  if (!std::isfinite(m)) return {};
  const double n = std::round(m);
  // 450 Hz gives m = 69.39, so n = 69 and cents = 39, which reads "A4 +39c".
  const long cents = std::lround((m - n) * 100.0);
  const int note = int(std::clamp(n, 0.0, 127.0));
  std::string t = fmt::format("{}{}", util::pitch::kSharpNames[note % 12], note / 12 - 1);
  if (cents != 0) t = fmt::format("{} {:+}c", t, cents);
  return t;
}

}  // namespace kitx
