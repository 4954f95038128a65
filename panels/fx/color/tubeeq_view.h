#pragma once
// What the tube EQ panel draws from: the device's four sections as the panel designs them at the
// instance's rate, the graph's level scale, the cached total, low and high curves with the output
// spectrum behind them, the head, the look of a gain handle and the layout of the knob strip.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/tubeeq_curve.h"
#include "panels/fx/color/sat_views.h"
#include "panels/fx/fx.h"
#include "panels/kitx/freq_axis.h"
#include "panels/theme/palette.h"
#include "panels/ui/painter.h"

namespace dsp::tap {
struct FxTap;
}

namespace fx::color {

inline constexpr ui::Color kTubeLow = palette::kAccent;    // the low section
inline constexpr ui::Color kTubeHigh = palette::kRight;    // the high section
inline constexpr ui::Color kTubeDrive = kSatAccent;        // the tube drive: the saturator's red
inline constexpr ui::Color kTubeTotal = ui::Color::hex(0xECE6DA);  // the summed curve

// The four sections designed at the rate, and their levels in dB at a frequency.
struct TubeModel {
  std::array<dsp::Biquad, 4> sections;
  double rate = 48000.0;

  TubeModel(const dsp::color::tubeeq::Curve& curve, double sample_rate);
  // Levels of the sections in order: low boost, low cut, high bell, high cut.
  std::array<double, 4> levels(double freq_hz) const;
  double total(double freq_hz) const;
};

// The graph's level scale: half range D (6 dB for gains up to 4.5, 12 up to 10, else 18),
// p points per dB, the 0 dB line at yc; levels beyond ±(D + 2) are drawn at that clip level.
struct TubeScale {
  ui::Rect g;
  float d = 6.0f;
  float p = 0.0f;
  float yc = 0.0f;
  float y(double level) const;
};
// `max_gain` is the largest of 0 and the four gains.
TubeScale tube_scale(ui::Rect g, double max_gain);

// The curves' hash: the curve (stepped frequencies, gains, width), the rate and the graph's left,
// top, width and height.
uint64_t tube_hash(const dsp::color::tubeeq::Curve& c, double sample_rate, ui::Rect g);

// The low section's legend in the head: empty when neither gain is above 0.5 dB.
std::string_view tube_legend(double boost_db, double cut_db);
// A handle's label: "BOOST +3.0", "CUT −2.0", or "CUT 0" below 0.05 in size.
std::string tube_handle_label(std::string_view label, float direction, double gain);

// The graph's contents inside the content area C (the caller has drawn the well and clips to it):
// the head line, both grids, the output spectrum (ring 1 of a tap with at least two rings, into
// the first analyser), and the filled low, high and total curves from the cache under the
// instance's slots 0 to 3. `dimmed` draws the accents grey.
void tube_graph(ui::Painter& p, ui::Rect c, const TubeScale& sc, const TubeModel& m, uint64_t hash,
                std::string_view instance, FxMeters& meters, const dsp::tap::FxTap* tap, double now, bool dimmed);
// The head over C: "RESPONSE", the legend and the tube amount at the right.
void tube_head(ui::Painter& p, ui::Rect c, double boost_db, double cut_db, double drive, bool dimmed);
// A handle's dot and label at (x, y); `active` while hovered or dragged.
void tube_handle_draw(ui::Painter& p, ui::Rect g, float x, float y, bool active, float direction, double gain,
                      std::string_view label, ui::Color color);

// The knob strip's places.
struct TubeStrip {
  ui::Rect bar;       // the low section's coloured bar
  ui::Rect low_freq;  // the selectors
  ui::Rect high_freq;
  ui::Rect high_atten_freq;
  float separator_x = 0.0f;
  float low_knob = 0.0f;   // size of BOOST and CUT
  float high_knob = 0.0f;  // size of the other knobs
  ui::Vec2 low_boost, low_cut, high_boost, width, high_cut, tube, output;
};
// The strip S with knob size K and row height RH.
TubeStrip tube_strip(ui::Rect s, float k, float rh);

}  // namespace fx::color
