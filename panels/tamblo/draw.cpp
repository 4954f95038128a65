/*
 * Paints the drum panel's cards, device mark and waveforms, and converts pad settings to text and
 * to knob positions and back. Shapes go to the painter in call order, so fills come before the
 * outlines that lie on them. The text function tries a row's special cases first and then its
 * unit, while the two curve functions choose by unit and minimum.
 */
#include "panels/tamblo/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "engine/dsp/tamblo/params.h"
#include "panels/kit/fmt.h"
#include "panels/theme/palette.h"
#include "panels/ui/text_layout.h"

namespace panels::tamblo {

namespace {

constexpr ui::TextStyle kLabelStyle{ui::Family::Ui, 8.8f, 400, 1.5f};

// Columns of the waveform: the width's whole points, kept in 2..1600 (a width that is not a
// number draws 2).
size_t columns(float width) {
  const float w = std::floor(width);
  // NaN fails both comparisons and falls through to 2, so it does not reach the cast; infinity
  // stops at the cap.
  if (w >= 1600.0f) return 1600;
  if (w >= 2.0f) return size_t(w);
  return 2;
}

// Both directions of the knob curve ask this one test, which keeps them inverse. The minimum must
// be above 0 because the curve divides by it and takes a logarithm.
bool log_curve(const dsp::ParamSpec& row) { return row.min > 0 && (row.unit == "Hz" || row.unit == "ms"); }

}  // namespace

ui::Rect label(ui::Painter& p, ui::Anchor align, std::string_view text, ui::Color colour, ui::Vec2 anchor) {
  return ui::text_anchored(p, align, anchor, kLabelStyle, colour, text);
}

ui::Rect card(ui::Painter& p, ui::Rect rect, std::string_view title) {
  p.rect_filled(rect, 3.0f, palette::kTambloCard);
  p.rect(rect, 3.0f, palette::kTambloLine, 1.0f);
  if (!title.empty())
    label(p, ui::Anchor::left_center(), title, palette::kTextFaint, {rect.min.x + 10, rect.min.y + 12.5f});
  return {{rect.min.x + 8, rect.min.y + 24}, {rect.max.x - 8, rect.max.y - 6}};
}

void mark(ui::Painter& p, ui::Rect rect, ui::Color colour) {
  const ui::Vec2 c = rect.centre();
  const float o = std::min(rect.width(), rect.height()) / 2;
  // Shape points are given in units of o around the centre, with y down, so the mark scales with
  // its rectangle.
  auto at = [&](float dx, float dy) { return ui::Vec2{c.x + dx * o, c.y + dy * o}; };
  // Half a point less than o keeps the 1 point stroke inside the rectangle.
  p.circle(c, o - 0.5f, at_k(colour, 89), 1.0f);
  p.triangle_filled(at(0.16f, -0.78f), at(-0.30f, 0.06f), at(0.02f, 0.06f), at_k(colour, 45));
  // The outline begins with the filled triangle's three corners and repeats its first point at the
  // end to close the shape.
  const ui::Vec2 bolt[] = {at(0.16f, -0.78f), at(-0.30f, 0.06f), at(0.02f, 0.06f), at(-0.16f, 0.78f),
                           at(0.32f, -0.12f), at(0.0f, -0.12f),  at(0.16f, -0.78f)};
  p.polyline(bolt, false, colour, 1.3f);
  struct Square {
    float dx, dy, side;
  };
  static constexpr Square kSquares[] = {{0.46f, -0.30f, 0.18f}, {0.58f, -0.02f, 0.12f}, {-0.50f, 0.30f, 0.14f}};
  for (const Square& s : kSquares) {
    const ui::Vec2 m = at(s.dx, s.dy);
    // `side` is a full side in units of o and h is half of it: 0.18 at o = 10 gives a square 1.8
    // points wide.
    const float h = s.side * o / 2;
    p.rect_filled({{m.x - h, m.y - h}, {m.x + h, m.y + h}}, 0.0f, at_k(colour, 191));
  }
}

void wave(ui::Painter& p, ui::Rect rect, std::span<const std::pair<float, float>> pairs, Gain gain, ui::Color colour,
          float scale) {
  const size_t N = pairs.size();
  if (N < 2) return;
  const float l = rect.min.x, W = rect.width();
  // There are at least 2 columns, so the division by n − 1 below is defined.
  const size_t n = columns(W);
  // The factor 0.94 keeps a full-scale peak 3 % of the height away from the top and bottom edges.
  const float cy = (rect.min.y + rect.max.y) / 2, hh = 0.94f * rect.height() / 2;
  const float fN = float(N);
  std::vector<ui::Vec2> tops, bottoms;
  tops.reserve(n);
  bottoms.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // The first pair comes from the column's own position i / (n − 1), so the last column reads
    // the last pair; the end from (i + 1) / n, so every pair belongs to some column.
    const float f = float(i) / float(n - 1);
    // Position 1 would index N, hence the cap at N − 1, and p1 is kept above p0 so a column reads
    // at least one pair. With 2 pairs and 4 columns, columns 0 and 1 read pair 0 and columns 2 and
    // 3 read pair 1.
    const size_t p0 = std::min(size_t(std::floor(f * fN)), N - 1);
    const size_t p1 = std::max(std::min(size_t(std::ceil(float(i + 1) / float(n) * fN)), N), p0 + 1);
    float hi = 0.0f, lo = 0.0f;
    for (size_t k = p0; k < p1; ++k) {
      if (pairs[k].second > hi) hi = pairs[k].second;  // a NaN enters neither
      if (pairs[k].first < lo) lo = pairs[k].first;
    }
    // The gain is taken once at the column's position, and the products are cut at ±1 below so a
    // loud hit stays inside the rectangle.
    const float g = gain(f) * scale;
    const float x = l + f * W;
    tops.push_back({x, cy - hh * std::min(hi * g, 1.0f)});
    bottoms.push_back({x, cy - hh * std::max(lo * g, -1.0f)});
  }
  const ui::Color band = at_k(colour, 89);
  p.strip(tops, bottoms, band, band);
  p.polyline(tops, false, colour, 1.0f);
  p.polyline(bottoms, false, colour, 1.0f);
}

std::string fmt_ms(double ms) {
  if (ms >= 1000) return fmt::format("{:.2f} s", ms / 1000);
  if (ms >= 100) return fmt::format("{:.0f} ms", ms);
  return fmt::format("{:.1f} ms", ms);
}

std::string show(size_t row, double x) {
  namespace r = dsp::tamblo::pad_row;
  const dsp::ParamSpec& spec = dsp::tamblo::pad_row_spec(row);  // stops the program past row 38
  switch (row) {
    case r::choke: {
      // Rounding comes before the comparison, so −0.9 still reads "kit".
      const double n = std::round(x);
      return n == -1 ? "kit" : n == 0 ? "none" : fmt::format("{:.0f}", n);
    }
    case r::pan:
      if (std::fabs(x) < 0.005) return "C";
      return fmt::format("{}{:.0f}", x < 0 ? "L" : "R", std::fabs(x) * 100);
    case r::decay_ms:
      if (x >= 9999.5) return "full";
      break;
    case r::lowpass_hz:
      if (x >= 19990) return "off";
      break;
    case r::highpass_hz:
      if (x <= 20.5) return "off";
      break;
    case r::hit: {
      // The pad's fixed hit: 0 cycles through the round robins, 1..8 always plays that one.
      const double n = std::round(x);
      return n >= 1 ? fmt::format("hit {:.0f}", n) : "cycle";
    }
    default:
      break;
  }
  // Special rows whose value is not at its "full" or "off" end arrive here too and take their
  // unit's text.
  const std::string_view u = spec.unit;
  if (u == "dB") return std::fabs(x) < 0.05 ? "0.0 dB" : fmt::format("{:+.1f} dB", x);
  if (u == "st") {
    if (std::fabs(x) < 0.05) return "0 st";
    // Within 0.01 of a whole semitone the decimal is dropped: 7.004 reads "+7 st", 7.5 reads "+7.5
    // st".
    if (std::fabs(x - std::round(x)) <= 0.01) return fmt::format("{:+.0f} st", x);
    return fmt::format("{:+.1f} st", x);
  }
  if (u == "ct") return fmt::format("{:+.0f} ct", x);
  if (u == "Q") return fmt::format("Q {:.1f}", x);
  if (u == ":1") return x <= 1.001 ? "off" : fmt::format("{:.1f}:1", x);
  if (u == "enum") {
    static constexpr std::string_view kTypes[] = {"soft", "tape", "tube", "hard"};
    // The lower bound and the test against 3 keep the index inside the table; a value past it
    // gives an empty text.
    const double n = std::max(std::round(x), 0.0);
    return n <= 3 ? std::string(kTypes[size_t(n)]) : std::string();
  }
  if (u == "ms") return fmt_ms(x);
  if (u == "Hz") return kit::fmt_hz(x);
  return fmt::format("{:.0f} %", x * 100);
}

// An Hz row from 20 to 20000 puts 200 at ln 10 / ln 1000 = 1/3. An ms row from 0 to 1000 puts 250
// at √0.25 = 0.5, so short times get more of the travel.
double norm_f(const dsp::ParamSpec& row, double value) {
  const double x = dsp::tamblo::clamp_to(row, value);  // stops the program on a row without a range
  if (log_curve(row)) return std::log(x / row.min) / std::log(row.max / row.min);
  if (row.unit == "ms") return std::sqrt((x - row.min) / (row.max - row.min));
  return (x - row.min) / (row.max - row.min);
}

// Squares where `norm_f` takes the root: position 0.5 on an ms row from 0 to 1000 gives 0.25 ×
// 1000 = 250. A change to one curve must be made in both functions.
double denorm_f(const dsp::ParamSpec& row, double position) {
  const double p = std::clamp(position, 0.0, 1.0);
  if (log_curve(row)) return row.min * std::pow(row.max / row.min, p);
  if (row.unit == "ms") return row.min + p * p * (row.max - row.min);
  return row.min + p * (row.max - row.min);
}

}  // namespace panels::tamblo
