#pragma once
// The recipe wavetables (slots 52..159): each row names a rendering method and six numbers that
// tune it; `render` turns a row and a frame position into a harmonic spectrum.
//
// Bin k is harmonic k as a complex peak amplitude (the registry's convention): a sine partial a
// at k adds (0, -a), a partial a with phase p adds (a sin p, -a cos p). All arithmetic is in
// 32-bit floats, hash arithmetic wraps in 32 bits, and every method writes only bins below the
// bin count it is given.
#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace dsp::ondril::recipes {

struct Recipe {
  std::string_view name;
  std::string_view category;
  std::string_view description;
  std::string_view method;
  uint32_t frames;
  std::array<float, 6> p;
};
extern const std::array<Recipe, 108> RECIPES;

using Bin = std::complex<float>;
using Params = std::array<float, 6>;

// Writes the frame's spectrum into the bins (which arrive all zero) and answers true; a method
// it does not know answers false and leaves the bins untouched.
bool render(std::string_view method, const Params& p, std::span<Bin> bins, float x);

// Adds one of the eight source spectra to bins 1..count-1: 0 (and any unlisted shape) saw,
// 1 square, 2 triangle, 3 sine, 4 pulse of width 0.12, 5 bright saw, 6 dull saw, 7 scattered saw.
void source(uint32_t shape, std::span<Bin> bins, uint32_t count);

// The common path of the drawn methods: `sample(n, t)` is called for n = 0..16383 in order
// (t = n / 16384), the cycle is transformed forward, and bins 1..1023 (below the count) are set
// to its harmonics times 2^-13; bin 0 stays as it is.
using SampleFn = std::function<float(uint32_t n, float t)>;
void from_time(std::span<Bin> bins, uint32_t count, const SampleFn& sample);

// The wave folder of "growl": harmonics 1..1023 rendered to one 2048-sample cycle, scaled to
// peak 1 (a silent cycle, peak below 1e-12, counts as all zeros), driven, offset by 0.15 bias, triangle-folded, and transformed back; bins 1..699 take
// the folded harmonics and bins 700..1023 are cleared.
void reshape(std::span<Bin> bins, uint32_t count, float drive, float bias);

// The 16384-sample cycle of a drawn method ("fm", "pd", "sync", "fold", "crush", "chip") at
// position x, as `render` transforms it; false (and the cycle untouched) for any other method.
bool draw(std::string_view method, const Params& p, float x, std::span<float> cycle);

}  // namespace dsp::ondril::recipes
