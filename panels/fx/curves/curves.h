#pragma once
// The curve builders of the effect panels: pure functions that turn a device's settings into the
// screen points of one curve (x to the right, y downwards). Each returns a new list whose
// capacity is reserved for exactly the points it holds and keeps no state; an axis span of 0
// (or one that is not a number) gives an empty list rather than points that are not numbers.
// Everything is in 32-bit floats except the filter response's frequency sweep.
#include <cstdint>
#include <span>
#include <vector>

#include "panels/kitx/freq_axis.h"
#include "panels/ui/geom.h"

namespace fx::curves {

using Points = std::vector<ui::Vec2>;

// The compressor's static curve: threshold t, ratio r, knee k and make-up m in dB, over the
// input axis xlo..xhi and the output axis ylo..yhi (dB) of `plot`.
struct CompAxes {
  float t = -18.0f, r = 3.0f, k = 6.0f, m = 0.0f;
  float xlo = -60.0f, xhi = 6.0f, ylo = -60.0f, yhi = 6.0f;
  // The output level in dB of an input level in dB.
  float out(float in) const;
};
// 161 points across the input axis, y held 20 points beyond the plot's top and bottom.
Points comp_transfer(const CompAxes& c, ui::Rect plot);
// 25 points across the knee (t - k/2 .. t + k/2), not held.
Points comp_knee(const CompAxes& c, ui::Rect plot);
// The panel draws the knee segment only for a knee wider than 0.2 dB.
inline bool comp_knee_shown(float k) { return k > 0.2f; }

// The amp's tube stage for `model` (0 clean, 1 crunch, any other the plain tanh) over -a..a:
// 121 points; the live segment over -s..s on the same scale: 61 points.
Points tube_transfer(int model, float a, ui::Rect plot);
Points tube_live(int model, float a, float s, ui::Rect plot);

// N + 1 x positions from left to right; the points pair them with dB values (the shorter list
// decides), y = y0 - clamp(dB, -60, 30) k h / 24.
std::vector<float> response_xs(float left, float right, uint32_t n);
Points response_points(std::span<const float> xs, std::span<const float> db, float y0, float h, float k);

// Two cycles of the synth's `wave` (0 saw, 1 square, 2 sine, 3 and above the triangle): N + 1.
Points osc_shape(int wave, uint32_t n, ui::Rect r);

// Where the scope starts in a window: the first sample among 1..1023 (and inside the window)
// above 0 whose predecessor is at or below 0, else 0.
size_t scope_offset(std::span<const float> window);
// The largest magnitude in the window.
float scope_peak(std::span<const float> window);
// Up to n samples from `offset` (never past the window's end), scaled by 1 / peak.
Points scope_trace(std::span<const float> window, size_t offset, size_t n, float peak, ui::Rect r);
// The synth panel's scope: nothing for a peak of 1e-4 or less, else 960 samples from the offset.
Points scope(std::span<const float> window, ui::Rect r);
// Each point moved onto the centre line cy.
Points scope_baseline(std::span<const ui::Vec2> trace, float cy);

// The envelope's decay (after the attack peak) and release (after the plateau of width h ms)
// segments, 24 points each, over `total` ms.
struct EnvTimes {
  float attack_ms = 0, decay_ms = 0, sustain = 0, release_ms = 0;
};
Points env_decay(const EnvTimes& e, float total, ui::Rect r);
Points env_release(const EnvTimes& e, float plateau, float total, ui::Rect r);

// The gate's pattern (choices above 7 read 7) or the pump's shape across `steps` steps or
// cycles, lowered by `depth`: 601 points.
enum class Pulse { gate, pump };
Points pulse_shape(Pulse kind, int choice, float depth, float steps, ui::Rect r);

// The squash gain over band levels -80..0 dB, 18 dB spanning half the height from y0: 81.
Points squash_gain(float amount, float y0, ui::Rect r);

// The distortion plot (x -1..1 across the width, y up over half the height each way): the unity
// line and the transfer curve (201 each), the live segment over -s..s (61); y held at +-1.1.
struct DistCurve {
  uint32_t type = 0;
  float drive_db = 0, mix = 1;
};
Points dist_unity(ui::Rect r);
Points dist_transfer(const DistCurve& d, ui::Rect r);
Points dist_live(const DistCurve& d, float s, ui::Rect r);

// The shimmer's decay over `span` seconds, 0 dB at the top and -60 dB at the bottom: the tail
// (flat along the top while frozen) and the halo, 101 points each.
Points shimmer_tail(float decay_s, bool frozen, float span, ui::Rect r);
Points shimmer_halo(float decay_s, float shimmer, float span, ui::Rect r);
inline bool shimmer_halo_shown(float shimmer, bool frozen) { return shimmer > 0.0f && !frozen; }

// The voice filter's response at 48 kHz from 20 Hz to 20 kHz, on the axis's x and -36..+24 dB
// from the bottom to the top of r: 141 points.
Points filter_response(uint32_t mode, float cutoff, float res, const kitx::FreqAxis& axis, ui::Rect r);

}  // namespace fx::curves
