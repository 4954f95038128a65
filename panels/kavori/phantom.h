#pragma once
// The amp-capture panel's own widget set: thin rules snapped to pixel centres, small tracked
// labels, section headings, progress lines with a glowing head, glowing polylines, fading
// echoes of a curve, the cyan knob face and the device's round mark. Each function adds shapes
// to a painter for the current frame; only the mark keeps something across frames (its texture,
// in the drawing context's memory). Colours are premultiplied (palette::kPhantom*).
//
//   kavori::phantom::hline(p, x0, x1, y);                        // a rule at round(y) + 0.5
//   ui::Rect body = kavori::phantom::section(p, card, "TONE");    // 22 below the card's top
//   kavori::phantom::knob_draw(p, hot, false, centre, 44, 0.7f, 0.0f);
#include <cstdint>
#include <span>
#include <string_view>

#include "panels/ui/align.h"
#include "panels/ui/color.h"
#include "panels/ui/context.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace kavori::phantom {

// The colour scaled to the 8-bit alpha `alpha`: every channel c becomes c × alpha / 255 rounded
// to nearest (as ((t + (t >> 8)) >> 8) with t = c × alpha + 128); alpha 0 gives transparent black.
ui::Color with_alpha(ui::Color c, uint8_t alpha);
// An opaque colour at `opacity` (0..1): alpha = opacity × 255 truncated and limited to 0..255
// (below 0 and NaN give 0), then `with_alpha`; 255 gives the colour unchanged.
ui::Color a(ui::Color c, float opacity);

// A 1-point rule from (x0, y') to (x1, y') with y' = round(y) + 0.5 (halves away from zero).
void hline(ui::Painter& p, float x0, float x1, float y);
// A 1-point rule from (x', y0) to (x', y1) with x' = round(x) + 0.5.
void vline(ui::Painter& p, float x, float y0, float y1);

// The label text format: "ui" family, 8.8 points, 1.6 points of letter spacing, one row.
inline constexpr float kLabelSize = 8.8f;
inline constexpr float kLabelSpacing = 1.6f;
// A label anchored at `at` by the two-axis alignment; answers its rectangle. An empty text
// paints nothing and answers an empty rectangle at the anchor.
ui::Rect label(ui::Painter& p, ui::Anchor align, std::string_view text, ui::Color color, ui::Vec2 at);

// A section heading at (left, top + 6), left-aligned and vertically centred, in the heading
// colour (nothing for an empty heading); answers the rectangle below it, its top 22 lower.
ui::Rect section(ui::Painter& p, ui::Rect rect, std::string_view heading);

// A progress line along the rectangle's middle (at round(mid) + 0.5): the track from edge to
// edge, and for a fraction (clamped to 0..1) that reaches more than 0.5 points in, the fill,
// a halo of radius 4.5 at alpha 30 and a dot of radius 1.8 at its end.
void progress(ui::Painter& p, ui::Rect rect, ui::Color color, float fraction);

// An open polyline with a soft glow: 5 × width at alpha 11, 2.4 × width at alpha 25, then the
// line itself. Nothing for fewer than 2 points; a pass of no width is left out.
void glow_line(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color color, float width);

// `n` copies of the polyline above it, farthest first: copy k raised by k × dy, 1 point wide
// at opacity 0.13 / k² (copies whose alpha truncates to 0, k ≥ 6, are left out).
void ghost_echo(ui::Painter& p, std::span<const ui::Vec2> points, ui::Color color, int n, float dy);

// The mark as shapes: a ring of radius width / 2 - 0.5 and a 29-point sine that swells in and
// decays across it, with its echo 3 points above.
void vector_mark(ui::Painter& p, ui::Rect rect);

// The mark's texture and the text its per-context slot's id is made from.
inline constexpr std::string_view kMarkTexture = "phantom-mark";
inline constexpr std::string_view kMarkSlot = "phantom-mark-texture";
inline constexpr int kMarkSide = 256;
// The device mark over the rectangle: the embedded 256 × 256 artwork, decoded and uploaded once
// per context, else (it failed, or the context makes no textures) the vector mark.
void mark(const ui::Ui& ui, ui::Painter& p, ui::Rect rect);
// The same with the artwork's PNG bytes given (tests hand in broken ones).
void mark_png(const ui::Ui& ui, ui::Painter& p, ui::Rect rect, std::span<const uint8_t> png);
// The embedded artwork: a cyan ring around a plectrum holding a waveform, drawn when the
// program is built.
std::span<const uint8_t> mark_artwork();

// A knob face of `size` points at `centre`: its 270° track, the value arc from `origin` to
// `value` (both 0..1), the head and the pointer; `hot` while hovered or dragged, `dim` draws
// the arc in the heading colour.
void knob_draw(ui::Painter& p, bool hot, bool dim, ui::Vec2 centre, float size, float value, float origin);

}  // namespace kavori::phantom
