#pragma once
// The Zorvik panel's own widget kit: the unbound controls and frames (segmented choice, lamp,
// card, mark), the knob face, arcs, keyboard and wave pictures, the value scale and texts of the
// synth's rows, and the colour operations they share. The controls bound to a parameter are in
// panels/zorvik/controls.h. Nothing here keeps state between frames: what a control needs across
// frames the toolkit keeps under its widget id.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/params.h"
#include "panels/kit/id_source.h"
#include "panels/theme/palette.h"
#include "panels/ui/color.h"
#include "panels/ui/color_ops.h"
#include "panels/ui/context.h"
#include "panels/ui/response.h"

namespace zorvik {

// ---- colours ----
// Each channel of the results is rounded half away from zero and clamped to 0..255.

// c + (255 - c) f per channel, opaque.
ui::Color lighten(ui::Color c, float f);
// c + (t - c) f per channel, opaque; and the premultiplied colour at opacity a of 255: the
// toolkit's operations.
using ui::at_opacity;
using ui::mix;
// `c`'s RGB at opacity floor(clamp(o, 0, 1) x 255): fully transparent at 0, opaque at 255. An
// opacity that is not a number (a tap word, say) counts as 0.
ui::Color alpha(ui::Color c, float o);

// ---- rows ----

// The synth's row of a parameter name, or null.
const dsp::ParamSpec* spec(std::string_view name);
// A value as its knob position 0..1: logarithmic for "Hz" rows above 0, the cube root of the
// fraction for "ms" rows, linear otherwise; the value is clamped to the row first.
double norm(const dsp::ParamSpec& row, double value);
// A position (clamped to 0..1) as a value of the row, the inverse of `norm`.
double denorm(const dsp::ParamSpec& row, double position);
// The value text of a row: "632 Hz", "1.20 kHz", "7.3 ms", "625 ms", "1.50 s", "-6.0 dB",
// "+7 st", "+6 ct", "80%", "+40%", a choice's value name, "2.00". The shortest forms print the
// value rounded to its row's drag quantum, so a smoothed or automated value shows no noise.
std::string fmt_val(const dsp::ParamSpec& row, double value);

// ---- pictures ----

// The angle of knob position p: clamp(p, 0, 1) x 3 pi / 2 + 3 pi / 4 (y down: 0 lower left, 0.5
// top, 1 lower right).
float angle(float p);
// n + 1 points of the arc of radius r around `centre` from angle a0 to a1.
std::vector<ui::Vec2> arc_pts(ui::Vec2 centre, float r, float a0, float a1, int n);

// A knob face in the square of side `size` around `centre`: track, value arc from position
// `from` to `value`, the marker dot at position `dot` when `show_dot`, shadow, body with its
// grip, cap and pointer. `hot`: hovered or dragged.
void knob_draw(ui::Painter& p, ui::Color colour, bool hot, bool show_dot, ui::Vec2 centre, float size, float value,
               float from, float dot);

// A piano keyboard of the notes low..high over `rect`, the white keys spread across it and
// labelled at every C; with `show`, the key of `active` lit in `colour`. A range without a white
// key draws nothing.
void keyboard(ui::Painter& p, ui::Rect rect, int low, int high, bool show, int active, ui::Color colour);

// An oscillator wave as its mix of a triangle, a saw and a pulse of width `pw`.
struct Wave {
  float tri = 0.0f, saw = 0.0f, pulse = 0.0f, pw = 0.5f;
};
// 1.5 periods of the wave across `rect` as 97 points, with a soft glow under it when `glow`.
void wave_line(ui::Painter& p, ui::Rect rect, const Wave& wave, ui::Color colour, bool glow);

// ---- unbound controls and frames ----

// How the selected segment of a segmented choice looks.
struct SegLook {
  ui::Color fill, outline, label;
};
// A segmented choice: the options across `rect`, segment i under `id` combined with i; answers
// the last segment clicked this frame unless it is the selected one.
std::optional<size_t> seg_at(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::span<const std::string_view> options,
                             size_t selected, const SegLook& look);
// The fixed look of the unbound choice.
SegLook seg_look();
template <class Src>
std::optional<size_t> seg(const ui::Ui& ui, ui::Rect rect, const Src& id, std::span<const std::string_view> options,
                          size_t selected) {
  return seg_at(ui, rect, kit::id_of(ui, id), options, selected, seg_look());
}

// A clickable lamp with its label (none when empty); answers the response of its area.
ui::Response lamp_at(const ui::Ui& ui, ui::Rect rect, ui::Id id, std::string_view label, bool on, ui::Color colour);
template <class Src>
ui::Response lamp(const ui::Ui& ui, ui::Rect rect, const Src& id, std::string_view label, bool on, ui::Color colour) {
  return lamp_at(ui, rect, kit::id_of(ui, id), label, on, colour);
}

// A titled card over `rect`; answers the rectangle for its content, (left + 10, top + 28) to
// (right - 10, bottom - 8).
ui::Rect card(ui::Painter& p, ui::Rect rect, std::string_view title, ui::Color colour);

// The Zorvik mark in `rect`.
void mark(const ui::Ui& ui, ui::Rect rect);

}  // namespace zorvik
