#pragma once
// The drum panel's small shared helpers: the section card and its title label, the device mark,
// the waveform of a hit, and the value text, knob position and time text of pad settings. Free
// functions without state; the drawing ones paint through the painter in points (y down) and
// sense no input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "engine/dsp/params.h"
#include "panels/ui/align.h"
#include "panels/ui/color.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace panels::tamblo {

// The colour at opacity k as the drum panel paints it: red, green and blue each × k / 255
// rounded to nearest, alpha k (the colour's own alpha does not enter). The Pendra panels
// truncate instead (theme::alpha); the two are kept apart on purpose.
constexpr ui::Color at_k(ui::Color c, uint8_t k) {
  auto ch = [k](uint8_t v) { return uint8_t((int(v) * int(k) + 127) / 255); };
  return {ch(c.r), ch(c.g), ch(c.b), k};
}

// Section label: one line of the proportional font at 8.8 points with 1.5 points of letter
// spacing, placed at `anchor` by the alignment; answers its rectangle (no width for an empty
// text, which paints nothing).
ui::Rect label(ui::Painter& p, ui::Anchor align, std::string_view text, ui::Color colour, ui::Vec2 anchor);

// Section card: the #101215 fill and #1E2126 outline at radius 3, the title (when not empty)
// at (l + 10, t + 12.5); answers the content rectangle (l + 8, t + 24)..(r − 8, b − 6).
ui::Rect card(ui::Painter& p, ui::Rect rect, std::string_view title);

// The device mark, centred in the rectangle and sized by half its smaller side: a ring, a
// zig-zag bolt and three small squares.
void mark(ui::Painter& p, ui::Rect rect, ui::Color colour);

// How the waveform's gain varies across it: position 0..1 to a factor, called once per column
// (a borrowed callable, so a frame builds no function object).
struct Gain {
  float (*call)(const void* f, float position) = nullptr;
  const void* f = nullptr;
  template <class F>
  Gain(const F& fn)  // NOLINT: any callable of a float converts
      : call([](const void* g, float x) { return float((*static_cast<const F*>(g))(x)); }), f(&fn) {}
  float operator()(float x) const { return call(f, x); }
};

// The waveform of a hit from its (low, high) overview pairs in time order: at most 1600
// columns, each the extremes of its own stretch of pairs (never past the centre line), scaled by
// gain(position) × scale; the band between the top and bottom points at opacity 89 and both
// outlines at 1 point. Nothing for fewer than two pairs.
void wave(ui::Painter& p, ui::Rect rect, std::span<const std::pair<float, float>> pairs, Gain gain, ui::Color colour,
          float scale);

// The text of pad setting row `row` (0..38) at `value`: the special rows (choke, pan, decay
// "full", the filters' "off", the hit), else by the row's unit. A row past 38 stops the program.
std::string show(size_t row, double value);

// A time in milliseconds: "1.50 s" from 1000, "150 ms" from 100, else "12.3 ms".
std::string fmt_ms(double ms);

// The knob position 0..1 of a value of the row: logarithmic for "Hz" and "ms" rows above 0,
// square-root for the other "ms" rows, linear otherwise; the value clamped first. A row whose
// minimum lies above its maximum stops the program.
double norm_f(const dsp::ParamSpec& row, double value);
// The value at a knob position (clamped into 0..1): the inverse of `norm_f`.
double denorm_f(const dsp::ParamSpec& row, double position);

}  // namespace panels::tamblo
