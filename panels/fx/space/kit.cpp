// Note lengths, value formats, layout, head line, parameter positions and cache keys of the time
// and modulation panels.
#include "panels/fx/space/kit.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

#include <fmt/format.h>

#include "engine/util/siphash.h"
#include "panels/fx/space.h"
#include "panels/kit/fmt.h"
#include "panels/theme/palette.h"
#include "panels/widgets/text.h"

namespace fx::space {

// Rows of 0 beats or less ("Free") add nothing. For kDelayNotes with a limit of 4, the "Bar" row
// adds 4 and its triplet 2.667, while its dotted 6 is over the limit and left out.
std::vector<double> note_values(std::span<const NoteRow> table, double largest) {
  std::vector<double> all;
  all.reserve(table.size() * 3);
  for (const NoteRow& row : table) {
    if (!(row.beats > 0.0)) continue;
    // The 1e-9 of slack keeps a length that rounding has put just above the limit.
    for (double v : {row.beats, 1.5 * row.beats, 2.0 * row.beats / 3.0})
      if (v <= largest + 1e-9) all.push_back(v);
  }
  std::stable_sort(all.begin(), all.end());
  std::vector<double> kept;
  kept.reserve(all.size());
  // Comparing with the last kept length alone is enough because the list is sorted, so the sort
  // must stay before this loop.
  for (double v : all)
    if (kept.empty() || std::fabs(v - kept.back()) >= 1e-6) kept.push_back(v);
  return kept;
}

// With kDelayNotes, 0.667 beats matches no length of the rows before "1/4", whose triplet is
// 0.6667, so the answer is row 3 and Triplet. The tolerance lets such a rounded value find its
// row. In the tables of kit.h neighbouring lengths lie at least 0.0104 beats apart, so no value
// fits two of them; a table with shorter notes would need a smaller tolerance.
std::optional<std::pair<size_t, Subdivision>> split_note(std::span<const NoteRow> table, double beats) {
  for (size_t i = 0; i < table.size(); ++i) {
    const double v = table[i].beats;
    if (!(v > 0.0)) continue;
    if (std::fabs(v - beats) < 0.004) return std::pair{i, Subdivision::Straight};
    if (std::fabs(1.5 * v - beats) < 0.004) return std::pair{i, Subdivision::Dotted};
    if (std::fabs(2.0 * v / 3.0 - beats) < 0.004) return std::pair{i, Subdivision::Triplet};
  }
  return std::nullopt;
}

std::string hz(double v) { return kit::fmt_hz(v); }

// The limits are tested before rounding, so 99.97 still takes the one-decimal form and reads
// "100.0 ms".
std::string ms(double v) {
  if (v >= 100.0) return fmt::format("{:.0f} ms", v);
  if (v >= 10.0) return fmt::format("{:.1f} ms", v);
  return fmt::format("{:.2f} ms", v);
}

std::string deg(double v) { return fmt::format("{:.0f}\xC2\xB0", v); }

std::string pct(double v) { return fmt::format("{:.0f} %", v * 100.0); }

std::string secs(double v) {
  if (v >= 10.0) return fmt::format("{:.0f} s", v);
  return fmt::format("{:.1f} s", v);
}

// The spans must stay in ascending order, since the first one large enough is taken: 2.2 gives
// 2.5.
float nice_span(float s) {
  static constexpr float kSpans[] = {0.5f, 0.75f, 1,  1.25f, 1.5f, 2,  2.5f, 3,  4,  5,  6, 8,
                                     10,   12,    15, 20,    25,   30, 40,   50, 60, 80, 100};
  for (float v : kSpans)
    if (v >= s) return v;
  // Above 100 (and a span that is not a number) the view shows two minutes.
  return s > 100.0f ? 120.0f : 0.5f;
}

// Sizes are worked out from the bottom edge up, and the graph gets what is left. Narrow, the
// control area is 70 + 56 + 12 = 138 points high: the two rows plus gaps of 6 above, 4 between and
// 2 below. With margins and the 8-point gap the graph is 162 points lower than the panel (201 when
// wide), so the panel must be higher than that.
SpaceAreas lay(ui::Painter& p, ui::Rect r) {
  SpaceAreas a;
  a.wide = r.max.x - r.min.x >= 780.0f;
  const float m = a.wide ? 12.0f : 8.0f;
  a.knob1 = a.wide ? 54.0f : 34.0f;
  a.knob2 = a.wide ? 34.0f : 23.0f;
  const float top = r.max.y - m - (a.knob1 + 36.0f) - (a.knob2 + 33.0f) - 12.0f;
  const ui::Rect area{{r.min.x + m, top}, {r.max.x - m, r.max.y - m}};
  p.rect_filled(area, 4.0f, palette::kSideFill);
  p.rect(area, 4.0f, palette::kOutline, 1.0f);
  a.row1 = {{r.min.x + m, top + 6.0f}, {r.max.x - m, top + 6.0f + a.knob1 + 36.0f}};
  const float mid = a.row1.max.y;
  p.line({r.min.x + m + 10.0f, mid + 1.5f}, {r.max.x - m - 10.0f, mid + 1.5f}, palette::kSeparator, 1.0f);
  a.row2 = {{r.min.x + m, mid + 4.0f}, {r.max.x - m, mid + 4.0f + a.knob2 + 33.0f}};
  a.graph = {{r.min.x + m, r.min.y + m}, {r.max.x - m, top - 8.0f}};
  return a;
}

// Spacing is counted after the last character too.
float text_w(ui::Painter& p, std::string_view text, float size, float spacing) {
  size_t chars = 0;  // Unicode scalar values: every byte that does not continue a sequence
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++chars;
  return widgets::text_width(p, text, size) + spacing * float(chars);
}

// The subtitle's room is set aside before any tag is placed, so tags give way to the subtitle. The
// line under the head is drawn whatever fits.
void head(ui::Painter& p, ui::Rect r, std::string_view title, std::span<const Tag> tags, std::string_view subtitle,
          ui::Color subtitle_color) {
  const float y = r.min.y + 10.0f;
  const ui::Rect drawn = widgets::caps(p, {r.min.x + 8.0f, y}, ui::Anchor::left_center(), title, palette::kTextFaint);
  float x = drawn.max.x + 14.0f;
  const float room = subtitle.empty() ? 0.0f : text_w(p, subtitle, 9.0f, 0.0f) + 12.0f;
  for (const Tag& t : tags) {
    const float w = text_w(p, t.label, widgets::kCapsSize, widgets::kCapsSpacing);
    if (x + w > r.max.x - 8.0f - room) break;  // this tag and the later ones are left out
    const ui::Rect tag = widgets::caps(p, {x, y}, ui::Anchor::left_center(), t.label, t.color);
    x = tag.max.x + 12.0f;
  }
  // Both x and room hold a 12-point gap, so one is given back. In a display from 0 to 400 with a
  // subtitle 100 wide, room is 112 and a tag may end at 280; x is then 292, and 112 + 292 just
  // meets the limit of 404.
  if (!subtitle.empty() && room + x <= r.max.x - 8.0f + 12.0f)
    widgets::text(p, {r.max.x - 8.0f, y}, ui::Anchor::right_center(), subtitle, 9.0f, subtitle_color);
  p.line({r.min.x, r.min.y + 20.5f}, {r.max.x, r.min.y + 20.5f}, palette::kLine, 1.0f);
}

namespace {

// Any number other than 0 and 1 means the square law. Both norm and denorm choose their taper
// here, which keeps them inverse to each other.
Taper taper_of(int curve) { return curve == 0 ? Taper::Linear : curve == 1 ? Taper::Log : Taper::Squared; }

}  // namespace

// The small knob's tapers already guard the logarithm (a minimum not above 0 maps linearly).
double norm(const dsp::ParamSpec& row, int curve, double v) {
  // Equal bounds pass; only reversed ones stop a build that has assertions on.
  assert(!(row.min > row.max) && "a parameter row whose minimum lies above its maximum");
  return taper_pos(row.min, row.max, taper_of(curve), v);
}

double denorm(const dsp::ParamSpec& row, int curve, double t) {
  assert(!(row.min > row.max) && "a parameter row whose minimum lies above its maximum");
  return taper_value(row.min, row.max, taper_of(curve), t);
}

// The key depends on the instance and view alone, so it stays the same while the inputs change;
// sig tells whether the drawing kept under it is still current.
uint64_t key(std::string_view instance_id, uint8_t view) {
  util::SipHasher13 h;
  h.write_bytes(instance_id);
  // 0xFF never occurs in UTF-8 text, so it marks the end of the id.
  h.write_u8(0xFF);
  h.write_u8(view);
  return h.finish();
}

// Order counts, and since no length is hashed, a view should pass a fixed number of values, as the
// echo view does with its 15.
uint64_t sig(std::span<const double> values, ui::Rect r, uint64_t word) {
  util::SipHasher13 h;
  // Hashing bit patterns lets an unchanged NaN give the same signature each frame, where a
  // comparison of the numbers would always differ.
  for (double v : values) h.write_u64(std::bit_cast<uint64_t>(v));
  for (float f : {r.min.x, r.min.y, r.max.x, r.max.y}) h.write_u32(std::bit_cast<uint32_t>(f));
  h.write_u64(word);
  return h.finish();
}

}  // namespace fx::space
