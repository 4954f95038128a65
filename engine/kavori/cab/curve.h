#pragma once
// The cabinet as a magnitude curve: gains in dB on sixth-octave steps from 25 Hz (point i at
// 25 x 2^(i/6) Hz; a rig's curve has 60 points, up to about 22807 Hz), read linearly in log
// frequency between points.
//
//   float db = kavori::cab::at(curve, 1000.0f);
//   uint32_t n = kavori::cab::tap_count(48000.0f, false);   // 1024: the guitar rig's FIR
#include <cstdint>
#include <span>

namespace kavori::cab {

inline constexpr int kPoints = 60;
inline constexpr float kFirstHz = 25.0f;

// The curve's value at `hz` (at least 2 points): the first point at or below 25 Hz (and for a
// frequency that is no number), the last at or above the last grid frequency, linear in log
// frequency between.
float at(std::span<const float> points, float hz);

// The FIR length every caller uses: about 21.3 ms of the rate for a guitar rig, twice that for a
// bass rig (1024 and 2048 taps at 48 kHz), at least 64.
uint32_t tap_count(float sample_rate, bool bass);

}  // namespace kavori::cab
