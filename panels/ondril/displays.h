#pragma once
// The oscillator and filter displays of the wavetable synth's panel and its strip of modulation
// sources, which the synth, compact and modulation pages place in their cards:
// - `ondril_display` fetches a wavetable slot's thumbnail: the engine's process-wide cache for
//   the factory slots, the panel's own cache for user tables;
// - `ondril_swells` draws an oscillator's table as a stack of frames with the current frame lit,
//   and the live (modulated) frame on top while modulation moves the position;
// - `ondril_filter_curve` draws the two filters' magnitude responses, the selected one lit, with
//   the modulated responses on top while a setting moves;
// - `ondril_sources` draws the source chips with their live levels; a drag from a chip carries
//   the source towards a knob.
// The swells and the curves are cached layers keyed by everything they are drawn from, so an
// unchanged display costs one hash and one lookup a frame.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/dsp/ondril/filter/settings.h"
#include "engine/dsp/ondril/tables.h"
#include "engine/dsp/ondril/voice/rows.h"
#include "panels/host/panel_host.h"
#include "panels/ondril/controls.h"
#include "panels/ondril/state.h"
#include "panels/ondril/style.h"
#include "panels/ui/context.h"

namespace ondril {

// The thumbnail cache holds at most this many user tables before a miss empties it.
inline constexpr size_t kThumbsMost = 12;
// A live wavetable position is drawn once it is this far from the set one.
inline constexpr float kLiveMove = 0.004f;

// A whole-number choice from a row's value: rounded half away from zero; negative values and
// values that are not numbers give 0.
uint32_t whole(double value);

// The slot a table row's value names: `whole` and held to 0..162, so that a value no host
// should have passed still names a slot (above 162, the last user slot).
uint32_t table_slot(double value);

// The thumbnail of a wavetable slot: slots 0..159 from the engine's cache; a user slot (160 and
// up) from the panel's cache under its table's key, made on a miss; an empty user slot shows
// factory slot 0.
std::shared_ptr<const dsp::ondril::tables::Display> ondril_display(OndrilUi& st, uint32_t slot);

// A layer key fed with what tells a user table apart beyond its name and size (the thumbnail
// key of a filled user slot); unchanged for every other slot.
style::Key with_table(style::Key key, const OndrilUi& st, uint32_t slot);

// The frame a position 0..1 (clamped) shows in a table of `frames` frames (0 counts as 1).
uint32_t swell_frame(double position, uint32_t frames);

// --- the swells ---

// The swells of a table slot at a set position, and the live position when it moves (`live_pos`
// the modulated position, or none while not live or inactive).
void swells_at(const ui::Ui& u, OndrilUi& st, ui::Rect r, uint32_t osc, ui::Color colour, bool active,
               uint32_t slot, double position, std::optional<double> live_pos);

// An oscillator's wavetable in the rectangle: a well, the cached swells of its table at the set
// position, the live position on top while modulation moves it, and a frame.
template <host::PanelHost H>
void ondril_swells(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, uint32_t osc, ui::Color colour,
                   bool active) {
  namespace rows = dsp::ondril::rows;
  const uint32_t o = std::min(osc, 2u);
  const uint32_t pos_row = rows::osc_row(o, rows::osc::pos);
  const double pos = tv(host, pos_row);
  std::optional<double> m;
  if (active && live.live) m = live.modulated(pos_row, pos);
  swells_at(u, st, r, o, colour, active, table_slot(tv(host, rows::osc_row(o, rows::osc::table))), pos, m);
}

// --- the filter curve ---

// One filter as the curve reads it.
struct CurveFilter {
  bool on = false;
  dsp::ondril::filter::Settings s;  // drive always 0
};
using CurveFilters = std::array<CurveFilter, 2>;

inline constexpr size_t kCurvePoints = 121;
inline constexpr float kCurveRate = 48000.0f;

// The axes: 16 Hz .. 24 kHz logarithmic across the rectangle, -42 dB 4 points above the bottom
// to +24 dB 4 points below the top.
float curve_x(ui::Rect r, float hz);
float curve_y(ui::Rect r, float db);
// The frequency of curve point i (0..120): 20 Hz .. 20 kHz.
float curve_hz(size_t i);
// The 121 points of a filter's response placed on the axes.
void curve_points(ui::Rect r, const dsp::ondril::filter::Settings& s, std::span<ui::Vec2, kCurvePoints> out);

// The cached part of the curve: grid, 0 dB line and the curves of the filters that are on, the
// unselected one first as a thin line, the selected one last with its fill and glow.
void curve_layer(style::Shapes& shapes, ui::Rect r, uint32_t selected, const CurveFilters& f);

// The curve from read settings; `moved` holds the modulated settings of each filter.
void filter_curve_at(const ui::Ui& u, OndrilUi& st, ui::Rect r, uint32_t selected, uint64_t slot,
                     const CurveFilters& set, const CurveFilters& moved, bool live);

// Both filters' settings from the host, and moved by the live modulation.
template <host::PanelHost H>
CurveFilters curve_filters(H& host, const Live* live) {
  namespace rows = dsp::ondril::rows;
  CurveFilters out;
  for (uint32_t f = 0; f < 2; ++f) {
    auto value = [&](uint32_t k) {
      const uint32_t row = rows::filter_row(f, k);
      const double v = tv(host, row);
      return float(live ? live->modulated(row, v) : v);
    };
    out[f].on = tv(host, rows::filter_row(f, rows::filt::on)) > 0.5;
    out[f].s.mode = whole(tv(host, rows::filter_row(f, rows::filt::type)));
    out[f].s.cutoff = value(rows::filt::cutoff);
    out[f].s.res = value(rows::filt::res);
    out[f].s.drive = 0.0f;
    out[f].s.morph = value(rows::filt::morph);
    out[f].s.mix = value(rows::filt::mix);
  }
  return out;
}

// The two filters' response in the rectangle; `selected` (0 or 1, else none) is drawn lit,
// `slot` tells apart several curves on one page.
template <host::PanelHost H>
void ondril_filter_curve(H& host, const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, uint32_t selected,
                         uint64_t slot) {
  const CurveFilters set = curve_filters(host, nullptr);
  const CurveFilters moved = live.live ? curve_filters(host, &live) : set;
  filter_curve_at(u, st, r, selected, slot, set, moved, live.live);
}

// --- the sources strip ---

// The chip grid of n sources in a strip w points wide.
struct SourceGrid {
  size_t first_cols = 1;  // c0: the columns that fit
  size_t rows = 1, cols = 1;
  float chip_w = 0;
};
SourceGrid source_grid(float w, size_t n);
inline constexpr float kChipH = 24, kChipGap = 5;

// The chips of the listed sources (each 0..22) in the rectangle, row after row while they fit.
void ondril_sources(const ui::Ui& u, OndrilUi& st, const Live& live, ui::Rect r, std::span<const uint32_t> sources);

}  // namespace ondril
