#pragma once
// What the saturator panel draws from: the device's settings as the panel reads them, its
// response f(x) built from the device's own shaping curve and gain rules, the harmonic levels of
// a sine through it, and the input hashes that decide when a cached curve is rebuilt.
#include <array>
#include <cstdint>

#include "engine/dsp/params.h"
#include "panels/fx/color/curve_cache.h"
#include "panels/ui/geom.h"

namespace fx::color {

// The settings every curve of the panel depends on.
struct SatSettings {
  uint8_t mode = 0;        // the character, 0..8
  float drive_db = 0.0f;   // without the punish boost
  bool punish = false;     // 18 dB more drive
  bool auto_gain = false;  // on only when the device's map holds "auto_gain" above 0.5
  float mix = 1.0f;
  float output_db = 0.0f;
};

// The character of a `mode` value: nearest whole number (halves away from zero), clamped to
// 0..8; not a number reads 0.
uint8_t sat_mode(double value);

// The device response f(x) = o ((1 - w) x + w c shape(m, g x)) with the device's drive gain g,
// makeup c and output gain o.
struct SatResponse {
  uint8_t mode = 0;
  float drive = 1.0f;   // g
  float makeup = 1.0f;  // c
  float out = 1.0f;     // o
  float mix = 1.0f;     // w

  explicit SatResponse(const SatSettings& s);
  float operator()(float x) const;
};

// Index 0 is 0; k = 1..10 are (2 / 512) |sum_j y_j e^(i 2 pi k j / 512)| over one period of
// y_j = f(a sin(2 pi j / 512)).
std::array<double, 11> sat_harmonics(const SatResponse& f, float a);
// 100 sqrt(sum over k = 2..10 of (mag_k / max(mag_1, 1e-9))^2).
double sat_thd(const std::array<double, 11>& mags);

// The amplitude in dB taken to the nearest half decibel (halves away from zero).
float half_db(float amplitude);
// The transfer view's hash: the six settings and the view's left, top, width and height.
uint64_t transfer_hash(const SatSettings& s, ui::Rect view);
// The sine and harmonics hash: the six settings, the amplitude in half decibels and the sine
// view's left, top, width and height.
uint64_t sine_hash(const SatSettings& s, float amplitude, ui::Rect view);

}  // namespace fx::color
