#pragma once
// Level conversions of the dynamics devices: 20 log10(max(x, 1e-9)) and 10^(dB / 20).
//
// Every compressor, gate and shaper converts one level and one gain per sample, and the libm
// calls behind std::log10 and std::pow cost more than the rest of a compressor together; they
// also cannot be vectorised without -ffast-math. So the two conversions are written here as
// short branch-free polynomials (the exponent from the float's bits, the mantissa by a series),
// which inline, vectorise, and agree with the library to within 5e-5 dB over -180 .. +60 dB
// (a few float steps). Levels are floored at 1e-9 (-180 dB) so that silence gives a finite
// number; 0 dB gives exactly 1.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/dsp/common/select.h"

namespace dsp::common {

inline constexpr float kDbPerNeper = 8.685889638065037f;    // 20 / ln 10
inline constexpr float kNeperPerDb = 0.11512925464970229f;  // ln 10 / 20

// Natural log of a positive, normal float.
inline float fast_ln(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  int32_t e = int32_t(bits >> 23) - 127;
  float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);  // mantissa in [1, 2)
  // Centre the mantissa on 1 (range [0.707, 1.414)) so the series below converges fast.
  const bool high = m > 1.41421356f;
  m = select(high, m * 0.5f, m);
  e += int32_t(high);
  // ln m = 2 atanh(t), t = (m - 1) / (m + 1), |t| < 0.172: five odd terms leave < 1e-9.
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float s = t * (2.0f + t2 * (0.6666666667f + t2 * (0.4f + t2 * (0.2857142857f + t2 * 0.2222222222f))));
  return float(e) * 0.6931471806f + s;
}

// e^x for any x (limited to -87 .. 88, the range of normal floats; a NaN counts as -87, so
// the conversion to a whole number below is always defined).
inline float fast_exp(float x) {
  x = select(x > -87.0f, x, -87.0f);
  x = select(x < 88.0f, x, 88.0f);
  const float y = x * 1.4426950409f;  // in powers of two
  // Nearest whole number by the 1.5 x 2^23 trick (exact for |y| < 2^22, round to nearest).
  const float n = (y + 12582912.0f) - 12582912.0f;
  const float z = (y - n) * 0.6931471806f;  // |z| <= 0.347: seven Taylor terms leave < 1e-8
  const float p =
      1.0f + z * (1.0f + z * (0.5f + z * (0.1666666667f + z * (0.0416666667f + z * (0.0083333333f + z * (0.0013888889f + z * 0.0001984127f))))));
  const float scale = std::bit_cast<float>(uint32_t(int32_t(n) + 127) << 23);
  return p * scale;
}

// The floor takes the number when the other operand is a NaN (as IEEE maxNum does), so one
// NaN sample reads as silence instead of poisoning an envelope for good.
inline float amp_to_db(float amp) { return kDbPerNeper * fast_ln(select(amp > 0.000000001f, amp, 0.000000001f)); }
inline float db_to_amp(float db) { return fast_exp(db * kNeperPerDb); }

}  // namespace dsp::common
