#pragma once
// What the bass enhancer panel draws from: the predicted levels of a note below the crossover and
// of the harmonics the device adds to it, the low-end graph with its tinted band, speaker line,
// spectra and bars, the crossover's line and tag, the head, the ADDED meter and the knob places.
#include <cstdint>
#include <string>
#include <string_view>

#include "panels/fx/color/curve_cache.h"
#include "panels/fx/fx.h"
#include "panels/kitx/freq_axis.h"
#include "panels/theme/palette.h"
#include "panels/ui/painter.h"

namespace dsp::tap {
struct FxTap;
}

namespace fx::color {

inline constexpr ui::Color kBassLow = ui::Color::hex(0x9A7BD8);  // the low band and the crossover
inline constexpr ui::Color kBassHarmonics = palette::kAccent;    // the added harmonics
inline constexpr ui::Color kBassOutput = palette::kRight;        // the output spectrum

// The note f0 = max(0.55 freq, 25) Hz at bass_db - 6 dB, then its harmonics k = 2, 3, 4 at
// k f0: 20 log10(c_k 0.65 harmonics) (c = 0.9, 0.55, 0.25) through the device's harmonic band,
// two high-passes at freq and two low-passes at 6 freq (Q 0.7071), or -120 dB for an amplitude
// of 0.0001 or less. Points are (frequency, level in dB).
Points bass_predicted(double freq, double harmonics, double bass_db, double sample_rate);
// The bars' hash: freq, harmonics, bass_db, the rate and the plot's left, top, width and height.
uint64_t bass_hash(double freq, double harmonics, double bass_db, double sample_rate, ui::Rect g);

// The plot area of the graph rectangle: below its 21-point head.
inline ui::Rect bass_plot(ui::Rect graph) { return {{graph.min.x, graph.min.y + 21}, graph.max}; }

// The graph's contents (the caller has drawn the well and clips to it): the head line, the grid,
// the band below `freq`, the speaker line, the output and harmonics spectra (rings 1 and 2 of a
// tap with at least three rings, into the two analysers) and the predicted bars with captions.
void bass_graph(ui::Painter& p, ui::Rect graph, const kitx::FreqAxis& axis, double freq, const Points& bars,
                FxMeters& meters, const dsp::tap::FxTap* tap, double now, bool dimmed);
// The crossover's line at x across the plot and its frequency tag; `active` while hovered or dragged.
void bass_crossover(ui::Painter& p, ui::Rect plot, float x, double freq, bool active, bool dimmed);
// "LOW END", then "BASS" and "ADDED HARMONICS" while each ends at or left of graph.right - 8.
void bass_head(ui::Painter& p, ui::Rect graph, bool dimmed);

// Steps the smoothed harmonics level: the dB of meter word 1 (floored at 1e-7), -90 without a
// tap; a rise is taken at once, a fall moves 8 % of the way.
void bass_added_step(float& added, const dsp::tap::FxTap* tap);
// "—" at -60 dB or below, else the level to the nearest dB.
std::string bass_added_text(float added);
// The ADDED meter in its column.
void bass_meter(ui::Painter& p, ui::Rect column, float added);

}  // namespace fx::color
