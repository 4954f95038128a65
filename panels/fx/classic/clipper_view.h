#pragma once
// The host-free pieces of the clipper's panel: the clipping law the panel draws, the linear
// amplitude plot of its curve box (grid, cached curve, ceiling line, operating point, captions),
// the ceiling drag, the smoothed input level, the shape knob's text and the oversampling note.
#include <array>
#include <cstdint>
#include <string>

#include "panels/ui/painter.h"

namespace fx::classic {

inline constexpr ui::Color kClipAccent = ui::Color::hex(0x9A7BD8);

// Below this the smoothed level shows no operating point.
inline constexpr float kClipPointFloor = 0.003f;
// The lowest ceiling a drag reaches, as a linear amplitude (about -24 dB).
inline constexpr double kClipCeilFloor = 0.063;

// What the device does to an input amplitude `a` (0 or more), ceiling amplitude `ceiling`:
// unchanged up to ceiling × (1 − shape), then a tanh knee of width ceiling × shape into the
// ceiling; a hard clip when that knee is below 1e-6; never above the ceiling.
float clip_out(float a, float ceiling, float shape);

// A plot linear in amplitude on both axes from 0 to 2.
struct AmpPlot {
  ui::Rect r;
  float x(float a) const { return r.min.x + a / 2 * r.width(); }
  float y(float a) const { return r.max.y - a / 2 * r.height(); }
};

// The curve box beside the history in the area under the bar, and the plot inside it.
struct CurveBox {
  ui::Rect box;
  AmpPlot plot;
};
CurveBox curve_box(ui::Rect area);

// The cache key of the plot's curve: the bit patterns of its left, top, width and height, the
// linear ceiling and the shape.
std::array<uint32_t, 6> curve_key(ui::Rect plot, float ceiling, float shape);

// The grid at 0.5, 1 and 1.5 with the unity diagonal, then the 161-point curve (from the
// per-thread cache when the key matches) with its gradient fill down to the plot's bottom.
void curve_plot(ui::Painter& p, const AmpPlot& plot, float ceiling, float shape, ui::Color accent);

// The ceiling a drag of `dy` points (downward positive) from `start_db` asks for: the linear
// ceiling moved by 2 × dy / plot height (a quarter of that while fine), at least 0.063, in dB.
double ceiling_drag(double start_db, float dy, bool fine, float plot_h);
// The dashed ceiling line across the plot at y and its "ceiling {}" text.
void ceiling_line(ui::Painter& p, const AmpPlot& plot, float y, double ceiling_db, ui::Color accent, bool hot);

// The operating point of the smoothed level `s`: a red line from the diagonal down to the
// curve and a white dot on the curve; nothing at or below 0.003.
void clip_point(ui::Painter& p, const AmpPlot& plot, float s, float ceiling, float shape);

// "CURVE" over the plot and, when it fits beside, the "drive {}" text of the input gain.
void curve_captions(ui::Painter& p, const AmpPlot& plot, float area_top, double drive_db);

// The smoothed input level after one frame: up to a louder level at once, else 12 % of the way
// down towards it. A level that is not a number counts as 0.
float smooth_level(float s, float level);

// The shape knob's text: "hard" below 0.02, "soft" above 0.98, else the percentage ("29 %").
std::string shape_text(double shape);

// The latency of the 4x oversampler: "{:.1} ms · 48 smp" at the sample rate.
std::string oversampling_note(double sample_rate);

}  // namespace fx::classic
