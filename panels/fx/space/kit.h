#pragma once
// The shared pieces of the time and modulation panels (delay, reverb, phaser, flanger,
// tremolo): tempo-synced note lengths, value formats, the two-row panel layout with its head
// line, and parameter positions. The per-thread drawing cache is in cache.h.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/params.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace fx::space {

// One row of a note table: its length in beats (0 or less: "Free", not synced) and its label.
struct NoteRow {
  double beats = 0.0;
  std::string_view label;
};

// The tables the panels pass for their tempo-synced rows.
inline constexpr NoteRow kDelayNotes[] = {{0, "Free"}, {0.25, "1/16"}, {0.5, "1/8"}, {1, "1/4"}, {2, "1/2"}, {4, "Bar"}};
inline constexpr NoteRow kPredelayNotes[] = {{0, "Free"}, {0.0625, "1/64"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}};
inline constexpr NoteRow kModNotes[] = {{0, "Free"}, {1, "1/4"}, {2, "1/2"}, {4, "1 bar"}, {8, "2 bars"}, {16, "4 bars"}};
inline constexpr NoteRow kTremoloNotes[] = {{0, "Free"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}, {1, "1/4"}, {2, "1/2"}};
// The largest length each table accepts, in beats.
inline constexpr double kDelayMaxBeats = 4, kPredelayMaxBeats = 1, kModMaxBeats = 16, kTremoloMaxBeats = 16;

// How a synced length relates to its row: the row's length, 1.5 times it, or 2/3 of it.
enum class Subdivision : uint8_t { Straight = 0, Dotted = 1, Triplet = 2 };
inline constexpr std::string_view kSubdivisionLabels[] = {"Straight", "Dotted", "Triplet"};

// Every straight, dotted and triplet length of the synced rows up to `largest` beats (+1e-9),
// ascending, lengths within 1e-6 of the previous kept one left out.
std::vector<double> note_values(std::span<const NoteRow> table, double largest);
// The first synced row whose straight, then dotted, then triplet length lies within 0.004 beats
// of `beats`: (row index, kind); none when no row matches.
std::optional<std::pair<size_t, Subdivision>> split_note(std::span<const NoteRow> table, double beats);

// Knob value texts (fixed decimals, ties to even).
std::string hz(double v);    // the toolkit's frequency text
std::string ms(double v);    // "{:.0} ms" from 100, "{:.1} ms" from 10, else "{:.2} ms"
std::string deg(double v);   // "{:.0}°"
std::string pct(double v);   // "{:.0} %" of v × 100
std::string secs(double v);  // "{:.0} s" from 10, else "{:.1} s"
// The first of 0.5, 0.75, 1 .. 100 seconds at least `s`; 120 above 100.
float nice_span(float s);

// The areas of a time or modulation panel.
struct SpaceAreas {
  ui::Rect graph, row1, row2;
  float knob1 = 0.0f, knob2 = 0.0f;
  bool wide = false;
};
// Lays out the panel `r` (wide from 780 points) and paints the control area behind its rows.
SpaceAreas lay(ui::Painter& p, ui::Rect r);

struct Tag {
  std::string_view label;
  ui::Color color;
};
// The head line of a display `r`: the title, the tags that fit, the subtitle right-aligned when
// it fits, and the line under them.
void head(ui::Painter& p, ui::Rect r, std::string_view title, std::span<const Tag> tags, std::string_view subtitle,
          ui::Color subtitle_color);
// Width of `text` in the proportional font at `size`, plus `spacing` per character.
float text_w(ui::Painter& p, std::string_view text, float size, float spacing);

// The position 0..1 of `v` on the row's range: curve 0 linear, 1 logarithmic, else square-law.
// A logarithmic curve on a row whose minimum is not above 0 maps linearly.
double norm(const dsp::ParamSpec& row, int curve, double v);
// The value at position `t`: the inverse of `norm`.
double denorm(const dsp::ParamSpec& row, int curve, double t);

// The views that keep a drawing in the cache, by number.
enum class View : uint8_t { Echo = 0, Reverb = 1, Phaser = 2, Flanger = 3, Tremolo = 4 };
// The cache key of a view of an instance: SipHash-1-3 (zero keys) over the id's bytes, 0xFF and
// the view number.
uint64_t key(std::string_view instance_id, uint8_t view);
// The signature of a drawing's inputs: SipHash-1-3 (zero keys) over the values' 64-bit patterns,
// the rectangle's four 32-bit patterns and `word`, all little-endian, no lengths. +0.0 and -0.0
// differ.
uint64_t sig(std::span<const double> values, ui::Rect r, uint64_t word);

}  // namespace fx::space
