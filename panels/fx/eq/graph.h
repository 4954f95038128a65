#pragma once
// The EQ panel's graph: its layout inside the panel, the frequency and gain axes, the per-frame
// band snapshot, and everything painted inside the graph (grids, the two spectra, the band and
// summed curves, the band handles, the readout box, the hints and the frame).
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/tap/fx_tap.h"
#include "panels/fx/fx.h"
#include "panels/kitx/freq_axis.h"
#include "panels/theme/palette.h"
#include "panels/ui/painter.h"

namespace fx::eq {

inline constexpr double kFreqLo = 16.0;
inline constexpr double kFreqHi = 24000.0;

// The panel's three regions: the header row, the graph and the control strip below it.
struct Layout {
  bool wide = false;  // the panel is at least 780 points wide
  // The strip has a second row for the placement and dynamic controls: when narrow, and when wide
  // but too narrow for the band's whole strip (dynamic fields included) on one row.
  bool two_rows = false;
  ui::Rect header, graph, strip;
};
// The narrowest panel whose wide strip holds a dynamic band's whole group (toggle, THRESHOLD,
// RANGE and the NOW reading) on one row left of the bypass toggle.
inline constexpr float kOneRowStripWidth = 1080.0f;
Layout layout(ui::Rect panel);

// The gain axis of a graph: the plotted span leaves 14 points above and 20 below.
struct GainAxis {
  float half = 0.0f;
  float centre = 0.0f;
  float range = 12.0f;  // dB at the top (and its negative at the bottom)

  GainAxis(ui::Rect graph, float range_db);
  float y(double db) const { return float(double(centre) - db / double(range) * double(half)); }
  double db(float y) const { return double(centre - y) / double(half) * double(range); }
};

// The graph's frequency axis (16 .. 24000 Hz); `freq_x` takes frequencies below 1 Hz as 1 Hz.
kitx::FreqAxis freq_axis(ui::Rect graph);
float freq_x(const kitx::FreqAxis& axis, double hz);

// A band is dynamic when it is of a gain type and its dynamic range exceeds 0.05 dB either way.
inline bool dynamic_band(const dsp::eq::BandCfg& b) { return !b.type.gainless() && std::fabs(b.dyn_range) > 0.05; }

// A band's handle height: its scaled gain clamped to the displayed range for the gain types, the
// centre line for the others; and the height of a dynamic band's dynamic handle (gain plus
// dynamic range, scaled and clamped likewise).
float handle_y(const dsp::eq::BandCfg& b, double scale, const GainAxis& gain);
float dynamic_y(const dsp::eq::BandCfg& b, double scale, const GainAxis& gain);

// The bands as the panel shows them this frame: every row's value, the 24 band settings, the
// display scale, the band being listened to and each band's live dynamic gain offset.
struct Snapshot {
  std::array<double, dsp::eq::kRows> values{};
  std::array<dsp::eq::BandCfg, dsp::eq::kBands> bands{};
  double scale = 1.0;
  int solo = 0;  // band number 1 .. 24, 0 for none
  std::array<double, dsp::eq::kBands> live{};
};

// Fills `values` (in row order) from the model's map, taking the host's live value wherever the
// name is missing from the map or the host's value differs. The row names come from the EQ's
// row table, made once: nothing is built per row.
template <class H>
void read_values(Snapshot& s, const H& host, const dsp::ParamMap& params) {
  const std::span<const dsp::ParamSpec> rows = dsp::eq::rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const double live = host.value(rows[i].name);
    const auto it = params.find(rows[i].name);
    s.values[i] = (it == params.end() || it->second != live) ? live : it->second;
  }
}
// Derives the band settings, `scale`, `solo` and the live offsets (meter words 0 .. 23 of the
// tap, read only when `tap` is given) from `values`.
void finish(Snapshot& s, const dsp::tap::FxTap* tap);

inline constexpr ui::Color kPalette[8] = {palette::kAccent, ui::Color::hex(0x57B894), ui::Color::hex(0x5B8DEF),
                                          ui::Color::hex(0xD46A6A), ui::Color::hex(0x9A7BD8), ui::Color::hex(0x4FB3C8),
                                          ui::Color::hex(0xD98AC0), ui::Color::hex(0xA8C256)};

// What one frame of the graph shows besides the snapshot.
struct GraphView {
  std::optional<uint32_t> selected;
  std::optional<uint32_t> hover;    // the band under the pointer
  std::optional<uint32_t> dragged;  // the band being dragged
  float range_db = 12.0f;
  bool show_pre = true, show_post = true;
  double sample_rate = 48000.0;  // the project's rate
  bool grey = false;             // the model's second flag: every accent in grey
  dsp::tap::FxTap* tap = nullptr;  // null without a tap or while live data is off
  double now = 0.0;
  // Every curve through every point of the frame's abscissas instead of the points that stand
  // for it within a small fraction of a pixel: the reference the thinned picture is held to.
  bool exact = false;
};

// The graph's gain grid with its labels and the 0 dB line.
void gain_grid(ui::Painter& p, ui::Rect graph, const GainAxis& gain);
// The label of a gain grid line: "0", else the shortest signed form ("+6", "-12", "+1.5").
std::string gain_label(float db);
// The readout text of a band ("1.00 kHz  B5 +21c   +6.0 dB   Q 1.00").
std::string readout_text(const dsp::eq::BandCfg& band);
// The readout box of band `k` whose handle is at (hx, hy).
void readout(ui::Painter& p, ui::Rect graph, const dsp::eq::BandCfg& band, uint32_t k, float hx, float hy);

// Paints the whole graph into `graph` (the analysers run here, in `meters`).
void graph(ui::Painter& p, ui::Rect graph, const Snapshot& snap, const GraphView& view, FxMeters& meters);

}  // namespace fx::eq
