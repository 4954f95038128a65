#pragma once
// The generated wavetables (slots 0..51): each frame a formula of the frame position, written
// either as partials into a harmonic spectrum or as one drawn cycle of 16384 samples. The hash
// noise and the vowel formants here are shared with the recipe methods.
#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string_view>

namespace dsp::ondril::tables {

// Adds partials to the bins it is given (bin k = harmonic k); writes only bins it has.
using SpectralGen = void (*)(std::span<std::complex<float>> bins, float x);
// Writes all 16384 samples of one cycle.
using TimeGen = void (*)(std::span<float> cycle, float x);

inline constexpr uint32_t kDrawnSamples = 16384;

// One generated slot; exactly one of the two generators is set.
struct Def {
  std::string_view name;
  std::string_view category;
  uint32_t frames;
  SpectralGen spectral;
  TimeGen time;
  std::string_view description;
};
extern const std::array<Def, 52> DEFS;

// Hash noise in wrapping 32-bit arithmetic: `mix` maps any word to [0, 1); `rnd` spreads
// neighbouring integers first.
float mix(uint32_t h);
float rnd(uint32_t m);

// Vowel formants F1, F2, F3 in Hz: a, e, i, o, u.
inline constexpr std::array<std::array<float, 3>, 5> VOWELS = {{
    {730.0f, 1090.0f, 2440.0f},
    {530.0f, 1840.0f, 2480.0f},
    {270.0f, 2290.0f, 3010.0f},
    {570.0f, 840.0f, 2410.0f},
    {300.0f, 870.0f, 2240.0f},
}};

// L((f - F1)/B1) + w2 L((f - F2)/B2) + w3 L((f - F3)/B3), with L(u) = 1 / (1 + u²).
float formant_sum(const std::array<float, 3>& formants, const std::array<float, 3>& widths, float w2, float w3,
                  float f);

}  // namespace dsp::ondril::tables
