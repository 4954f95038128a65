#pragma once
// The settings of one block of the synth's voice filter, and the rules every use of them shares:
// the clamps and the resonance coefficient of each mode.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace dsp::ondril::filter {

// The modes in the order of the synth's filter type values; every value above 9 is `formant`.
enum Mode : uint32_t { lp12 = 0, lp24, hp12, hp24, bp, notch, peak, ladder, comb, formant };

struct Settings {
  uint32_t mode = lp12;
  float cutoff = 1000.0f;  // Hz; the comb's pitch, the formant filter's vowel scale (1000 natural)
  float res = 0.0f;        // 0..1; the comb's feedback, the formant filter's sharpness
  float drive = 0.0f;      // 0..1
  float morph = 0.0f;      // 0..1: the formant filter's vowel a-e-i-o-u, the comb's damping
  float mix = 1.0f;        // 0..1 dry/wet
};

inline uint32_t mode_of(const Settings& s) { return std::min(s.mode, uint32_t(formant)); }

// min(max(x, low), high) in that order: at sample rates below 67 Hz the bounds cross and the
// upper one wins, which keeps the result defined (std::clamp is not then).
inline float bound(float x, float low, float high) { return std::min(std::max(x, low), high); }
inline float unit(float x) { return bound(x, 0.0f, 1.0f); }

inline float cutoff_of(const Settings& s, float sample_rate) { return bound(s.cutoff, 16.0f, 0.46f * sample_rate); }

// The coefficient k of a mode at resonance r (0..1): the ladder's and the comb's feedback, the
// formant sections' shared damping, and the state-variable damping 1 / Q with Q from 0.707 at
// r = 0 to 28.28 at r = 1.
inline float k_of(uint32_t mode, float r) {
  switch (mode) {
    case ladder: return 3.9f * r;
    case comb: return 0.985f * r;
    case formant: return 1.0f / (4.0f + 16.0f * r);
    default: return 1.0f / (0.707f * std::pow(40.0f, r));
  }
}

// The five vowels a, e, i, o, u as three formant frequencies each (Hz) at cutoff 1000.
inline constexpr float kVowels[5][3] = {
    {730.0f, 1090.0f, 2440.0f}, {530.0f, 1840.0f, 2480.0f}, {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},  {300.0f, 870.0f, 2240.0f}};

// The formant frequency n (0..2) for `morph` (walking a-e-i-o-u) scaled by cutoff / 1000 and
// clamped to 30 .. 0.45 x the sample rate.
inline float formant_hz(int n, float morph, float cutoff, float sample_rate) {
  const float p = 4.0f * unit(morph);
  const int j = std::min(int(std::floor(p)), 3);
  const float t = p - float(j);
  const float f = kVowels[j][n] + t * (kVowels[j + 1][n] - kVowels[j][n]);
  return bound(f * cutoff / 1000.0f, 30.0f, 0.45f * sample_rate);
}

}  // namespace dsp::ondril::filter
