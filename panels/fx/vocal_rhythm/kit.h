#pragma once
// What the vocal and rhythm panels share: the frame of a vocal panel (a display area, a side box
// and a knob row), the head line of a display with its colour legend, the history vectors kept
// from frame to frame in the toolkit's per-id memory, and the small texts of note names and
// musical lengths.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tap/tap_ring.h"
#include "engine/model/plugin.h"
#include "panels/ui/color.h"
#include "panels/ui/context.h"
#include "panels/ui/geom.h"
#include "panels/ui/painter.h"

namespace fx::vocal_rhythm {

// A panel at least this wide uses the wide sizes.
inline constexpr float kWideWidth = 780.0f;

// The areas of a vocal panel: the display area left of the side box and above the knob row,
// the side box at the right, the knob row along the bottom, the knob size of the row (40 wide,
// else 30) and the suggested size of the panel's large main knob.
struct VocalAreas {
  ui::Rect view, side, row;
  float row_h = 40;
  float knob = 46;
  bool wide = true;
};

// The areas of `panel` with a side box `side_width` wide (0.72 of it below the wide width), and
// the side box and knob row painted as raised boxes; the caller paints the view.
VocalAreas layout(ui::Painter& p, ui::Rect panel, float side_width);

// A display of the view: `display_open` paints its ground and the line under its 20-point head
// and clips what follows to the display inset by 1; `display_close` ends the clip and paints the
// two outlines.
void display_open(ui::Painter& p, ui::Rect r);
void display_close(ui::Painter& p, ui::Rect r);

// What a caption of `t` takes: its width in the proportional font plus its letter spacing.
float caps_width(ui::Painter& p, std::string_view t);

// One entry of a display's colour legend.
struct LegendItem {
  std::string_view name;
  ui::Color color;
};

// The head line of a display in `r`: the title at the left (the short title when the title does
// not fit, nothing when neither does) and, when there is room for it, the legend at the right,
// each name after an 8 x 3 swatch of its colour.
void title_key(ui::Painter& p, ui::Rect r, std::string_view title, std::string_view short_title,
               std::initializer_list<LegendItem> legend);

// Three history vectors a panel fills every frame. Kept in the toolkit's per-id memory between
// frames only so that their allocations live on: a frame takes them, refills them and puts them
// back.
struct Scratch {
  std::vector<float> first, second, third;
};

// The id of a panel's scratch: the context's id with (tag, device instance id).
ui::Id scratch_id(const ui::Ui& ui, std::string_view tag, std::string_view instance_id);
// The scratch stored under `id` (a new one when there is none), three empty vectors left in its
// place.
Scratch scratch_take(const ui::Ui& ui, ui::Id id);
// Stores `s` under `id` in place of what was there (no new record once one exists).
void scratch_put(const ui::Ui& ui, ui::Id id, Scratch s);

// A scratch taken for the life of the lease and put back when it ends, on every path out of the
// drawing code.
class ScratchLease {
 public:
  ScratchLease(const ui::Ui& ui, ui::Id id) : ui_(ui), id_(id), s_(scratch_take(ui, id)) {}
  ~ScratchLease() { scratch_put(ui_, id_, std::move(s_)); }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch& operator*() { return s_; }
  Scratch* operator->() { return &s_; }

 private:
  const ui::Ui& ui_;
  ui::Id id_;
  Scratch s_;
};

// Makes `out` exactly n long and writes the ring's newest min(n, capacity) values into its end,
// oldest first; the places before them read 0. The ring's written count is read once, so a
// writer on the audio thread cannot move the copy past the ring. Allocates only to grow `out`.
void hist_into(const dsp::tap::TapRing& ring, size_t n, std::vector<float>& out);

// The text of a musical length in beats: "1 bar", "3 bars", a note value "1/4", a dotted one
// "1/8.", else "0.70 beats".
std::string beats_label(double beats);
// The name of the nearest MIDI note (halves away from zero): "C4" for 60, "A-1" for 9.
std::string note_name(float note);
// The voice shifter's robot note as a pitch class: its "robot_note" rounded (halves away from
// zero) and held to 0..11, 0 for a value that is not a number, 9 (A) when the map has none.
int self_robot_note(const model::Plugin& model);

// The step knob's list index for a drag: round(start - dy / 22) (60 points a step with Shift),
// held to 0 .. count - 1.
size_t step_index(size_t start, size_t count, float dy, bool fine);
// "{help}\nDrag up/down to step".
std::string step_hover(std::string_view help);

}  // namespace fx::vocal_rhythm
