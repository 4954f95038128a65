#pragma once
// The look of the wavetable synth's panel: its palette, its text styles and the drawing
// primitives every view of the panel uses (framed sections, dark wells, letter-spaced text,
// knobs, glowing lines over gradient fills, stars, flow chevrons, a level bar, the panel ground,
// the device mark and the wavetable swells). Each primitive is a free function over a painter, or
// over a shape list for the three that draw inside cached layers (`glow`, `grad`, `swells`). None
// keeps state except `mark`, which keeps its texture in the drawing context's memory.
//
// Angles are radians on the screen, whose y axis points down: 0 points right, π/2 down, 3π/2 up.
// A knob sweeps from 3π/4 (lower left) over the top to 9π/4 (lower right).
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/ondril/tables.h"
#include "panels/theme/palette.h"
#include "panels/ui/align.h"
#include "panels/ui/context.h"
#include "panels/ui/painter.h"
#include "panels/ui/recorder.h"

namespace ondril::style {

using ui::Color;
using ui::Rect;
using ui::Vec2;

// The palette; every colour is opaque.
inline constexpr Color WELL = palette::kOndrilWell;
inline constexpr Color PANEL = palette::kOndrilPanel;
inline constexpr Color GROUND_TOP = palette::kOndrilGroundTop;
inline constexpr Color GROUND_BOTTOM = palette::kOndrilGroundBottom;
inline constexpr Color LINE = palette::kOndrilLine;
inline constexpr Color FILL = palette::kOndrilFill;
inline constexpr Color FILL_HOT = palette::kOndrilFillHot;
inline constexpr Color LINE_HOT = palette::kOndrilLineHot;
inline constexpr Color TRACK = palette::kOndrilTrack;
inline constexpr Color ACCENT = palette::kOndrilAccent;
inline constexpr Color OSC2 = palette::kOndrilOsc2;
inline constexpr Color OSC3 = palette::kOndrilOsc3;
inline constexpr Color ENV = palette::kOndrilEnv;
inline constexpr Color LFO = palette::kOndrilLfo;
inline constexpr Color MACRO = palette::kOndrilMacro;
inline constexpr Color TEXT = palette::kOndrilText;
inline constexpr Color TEXT_DIM = palette::kOndrilTextDim;
inline constexpr Color TEXT_FAINT = palette::kOndrilTextFaint;
inline constexpr Color HIGHLIGHT = palette::kOndrilHighlight;

// The oscillators' colours, indexed by oscillator 0..2.
inline constexpr Color OSC_COLORS[3] = {ACCENT, OSC2, OSC3};

// C at alpha a: C's red, green and blue each times a / 255, rounded to nearest in exact integer
// arithmetic, with alpha a (premultiplied). C's own alpha is not read.
constexpr Color at_alpha(Color c, uint8_t a) {
  auto ch = [a](uint8_t x) {
    const unsigned v = unsigned(x) * a + 128;
    return uint8_t((v + (v >> 8)) >> 8);
  };
  return {ch(c.r), ch(c.g), ch(c.b), a};
}

// The text styles, all in the theme's proportional family on one line.
inline constexpr ui::TextStyle LABEL_TEXT{ui::Family::Ui, 8.8f, 400, 1.6f};    // small labels, card titles
inline constexpr ui::TextStyle SECTION_TEXT{ui::Family::Ui, 8.8f, 400, 1.0f};  // section titles
inline constexpr ui::TextStyle LATCH_TEXT{ui::Family::Ui, 8.8f, 400, 1.2f};    // latch captions
inline constexpr ui::TextStyle TAB_TEXT{ui::Family::Ui, 9.5f, 400, 1.4f};      // tab captions
inline constexpr ui::TextStyle BUTTON_TEXT{ui::Family::Ui, 11.0f, 400, 0.0f};  // buttons and drop-downs

// The knob's sweep.
inline constexpr float SWEEP_START = 3.0f * std::numbers::pi_v<float> / 4.0f;
inline constexpr float SWEEP_END = 9.0f * std::numbers::pi_v<float> / 4.0f;

// A list of shapes to draw later, in order, as the recording painter keeps them: what the
// primitives that draw inside cached layers append to.
using Shapes = std::vector<ui::Shape>;

// --- simple primitives ---

// The knob angle of a 0..1 position: clamp(value, 0, 1) × 3π/2 + 3π/4.
float ang(float value);
// The points of an arc about (cx, cy): n = max(ceil(|end − start| / 0.07), 2) segments, n + 1
// points at start + (end − start) × i / n.
std::vector<Vec2> arc(float cx, float cy, float radius, float start, float end);
// a toward b by t: each channel round(a + t × (b − a)), clamped; opaque.
Color mix(Color a, Color b, float t);
// The colour of a modulation source number: envelopes 1..4, LFOs 5..8, macros 15..18, every
// other number (none, the note and controller sources, chaos, follower) `TEXT_DIM`.
Color src_col(int source);

// A dark well: the rectangle filled with `WELL`, corner radius 4.
void well(ui::Painter& p, Rect r);
// A well's frame: a 1-point outline inside the rectangle in `LINE`, corner radius 4.
void well_frame(ui::Painter& p, Rect r);
// A 1-point line from x0 to x1 covering exactly the pixel row of y.
void hline(ui::Painter& p, Color colour, float x0, float x1, float y);
// The panel ground: the rectangle as a vertical gradient from `GROUND_TOP` to `GROUND_BOTTOM`.
void ground(ui::Painter& p, Rect r);
// Chevrons showing where a signal flows: right-pointing, tip at (x + 1.5, y); down-pointing, tip
// at (x, y + 1.5). Width 1.3; nothing in a fully transparent colour.
void flow(ui::Painter& p, Color colour, float x, float y);
void flow_down(ui::Painter& p, Color colour, float x, float y);
// A level bar: the rectangle as a well (radius 1) with a bar of min(|level|, 1) of its height
// from the bottom in the colour, when that bar is taller than half a point.
void activity(ui::Painter& p, Rect r, Color colour, float level);

// --- text ---

// One line of text in the proportional family at `size` with extra letter spacing, anchored at
// `pos`; answers the rectangle it occupies. An empty text paints nothing but still answers the
// anchored box of its (empty, one line high) layout.
Rect spaced(ui::Painter& p, ui::Anchor anchor, std::string_view text, Color colour, Vec2 pos, float size,
            float spacing);
// The text with its ASCII letters in capitals (other bytes as they are).
std::string upper(std::string_view text);
// A small label: `spaced` at 8.8 points with spacing 1.6.
Rect label(ui::Painter& p, ui::Anchor anchor, std::string_view text, Color colour, Vec2 pos);

// --- composite primitives ---

// A framed section with its title in the accent and a faint subtitle; answers the body
// rectangle inside it (inset 10 left and right, 28 at the top, 8 at the bottom).
Rect section(ui::Painter& p, Rect r, std::string_view title, std::string_view subtitle, Color accent);
// A glowing line through the points: a wide faint polyline (4 × width, the colour at alpha 17)
// under the line itself. Nothing for fewer than 2 points; an invisible line (width 0 or less, a
// fully transparent colour) is left out.
void glow(Shapes& shapes, std::vector<Vec2> points, Color colour, float width);
// A gradient fill under the points down to `base_y`: one mesh, `top` along the points and
// `bottom` along the base line. Nothing for fewer than 2 points.
void grad(Shapes& shapes, std::span<const Vec2> points, Color top, Color bottom, float base_y);
// A five-pointed star about (cx, cy), first point straight up, inner points at 0.45 × radius:
// a filled fan or an outline closed by repeating its first point.
void star(ui::Painter& p, bool filled, Color colour, float cx, float cy, float radius);
// A knob of `size` points at (cx, cy): its track, the arc between origin and value (0..1
// positions on the sweep) in the colour, the cap with its rim light and the pointer. `hot` while
// the caller's control is hovered or dragged.
void knob(ui::Painter& p, bool hot, Color colour, float cx, float cy, float size, float value, float origin);

// --- the device mark ---

// The mark's picture as the panel carries it (a PNG with alpha); empty when the build made none.
std::span<const uint8_t> mark_png();
// The mark's texture slot in a context's memory: no record while never tried; `texture` empty
// when decoding or uploading failed; `maker` the serial of the texture maker it was made with.
struct MarkSlot {
  std::optional<ui::Texture> texture;
  uint64_t maker = 0;
};
// The id of the slot in every context's memory.
ui::Id mark_slot_id();
// The mark's texture in this context: decoded from `png` and uploaded as "ondril-mark" (linear,
// clamped, no mipmaps) on first use, then remembered, failure included; none when it failed or
// the context can make no textures (nothing is remembered then).
const ui::Texture* mark_texture(const ui::Ui& u, std::span<const uint8_t> png = mark_png());
// How many times this process decoded a mark picture.
uint64_t mark_decodes();
// The device mark in the rectangle: the texture, or `vector_mark` with the phase when there is
// none.
void mark(const ui::Ui& u, ui::Painter& p, Rect r, float phase, std::span<const uint8_t> png = mark_png());
// The mark drawn as shapes: a faint disc and ring, a crescent moon and three waves that move as
// the phase grows.
void vector_mark(ui::Painter& p, Rect r, float phase);

// --- the wavetable swells ---

// The landscape of a table's frames receding into depth: a faint sky, up to 22 frames from the
// back to the front each hiding what lies behind it, then frame `frame` (the last one beyond
// it) glowing on top. The colour is used when active; an inactive table is drawn in slate.
void swells(Shapes& shapes, Rect r, const dsp::ondril::tables::Display& display, uint32_t frame, Color colour,
            bool active);
// The live (modulated) wavetable position, 0..1 across the table, over the swells: the
// waveform between the two nearest frames, as a bright line with a faint halo. Nothing for a
// table of one frame.
void swell_live(ui::Painter& p, Rect r, const dsp::ondril::tables::Display& display, float position);

}  // namespace ondril::style
