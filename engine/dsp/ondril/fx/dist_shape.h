#pragma once
// The ten transfer curves of the synth rack's distortion. The drive d (dB) gives the gain
// G = 10^(d/20), the level compensation C = 1/sqrt(G) and the bitcrush step count
// 2^(12 - 9.5 d/36). Curves 0..3 are the engine saturator's first four curves scaled by C; 5
// (bitcrush) and 8 (downsample) get their character from the hold of `Dist`, which repeats a
// value for a number of frames growing with the drive.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp/color/saturator.h"
#include "engine/dsp/ondril/fx/dist_curve_vec.h"

namespace dsp::ondril::fx {

inline constexpr uint32_t kSoft = 0, kTube = 1, kHardClip = 2, kFuzz = 3, kFold = 4, kBitcrush = 5, kDiode = 6,
                          kSineFold = 7, kDownsample = 8, kAsymmetric = 9;

// The settings one drive gives a curve.
struct Drive {
  float gain = 1.0f;    // G
  float comp = 1.0f;    // C
  float levels = 4096;  // bitcrush steps per unit

  static Drive at(float drive_db) {
    Drive d;
    d.gain = std::pow(10.0f, drive_db / 20.0f);
    d.comp = 1.0f / std::sqrt(d.gain);
    d.levels = std::exp2(12.0f - 9.5f * drive_db / 36.0f);
    return d;
  }
};

// A rational approximation of tanh on u clamped to -3..3.
inline float dist_tanh(float u) {
  u = std::clamp(u, -3.0f, 3.0f);
  const float u2 = u * u;
  return u * (u2 + 27.0f) / (9.0f * u2 + 27.0f);
}

// x rounded to the bitcrush steps, halves away from zero.
inline float crush(float x, const Drive& d) { return std::round(x * d.levels) / d.levels; }

// Curve `Type` (0..9) of one value.
template <uint32_t Type>
inline float dist_curve(float x, const Drive& d) {
  if constexpr (Type <= kFuzz) {
    return d.comp * color::saturator::shape(uint8_t(Type), d.gain * x);
  } else if constexpr (Type == kFold) {
    float m = std::fmod(d.gain * x + 1.0f, 4.0f);
    if (m < 0.0f) m += 4.0f;
    const float tri = m < 2.0f ? m - 1.0f : 3.0f - m;
    return tri * std::max(d.comp, 0.35f);
  } else if constexpr (Type == kBitcrush) {
    return crush(x, d);
  } else if constexpr (Type == kDiode) {
    const float z = d.gain * x;
    return d.comp * (z > 0.0f ? 1.0f - std::exp(-1.6f * z) : 1.2f * dist_tanh(z * 0.5f));
  } else if constexpr (Type == kSineFold) {
    return std::sin(d.gain * x * float(M_PI / 2.0)) * std::max(d.comp, 0.35f);
  } else if constexpr (Type == kDownsample) {
    return x;
  } else {
    return d.comp * 1.2f * (dist_tanh(d.gain * x + 0.5f) - 0.46581197f);
  }
}

// Curve `Type` over v[0 .. n) in place: the values `dist_curve` gives.
// The tube curve's exponentials run in vector lanes (within a float step or two of the library's,
// the output within -120 dBFS); the others take the per-value curve.
template <uint32_t Type>
inline void dist_curve_run(float* v, uint32_t n, const Drive& d) {
  if constexpr (Type == kTube) {
    warm_curve_span(v, n, d.gain, d.comp);
  } else {
    for (uint32_t k = 0; k < n; ++k) v[k] = dist_curve<Type>(v[k], d);
  }
}

// The static curve of `type` (9 and above asymmetric) for one value at a drive in dB, as the
// panel draws it.
float dist_shape(uint32_t type, float x, float drive_db);

}  // namespace dsp::ondril::fx
