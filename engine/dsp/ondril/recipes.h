#pragma once
// The recipe wavetables (slots 52..159): each row names a rendering method and six numbers that
// tune it; `render` turns a row and a frame position into a harmonic spectrum.
#include <array>
#include <complex>
#include <cstdint>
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

// Writes the frame's spectrum into the bins (which arrive all zero) and answers true; a method
// it does not know answers false and leaves the bins untouched.
bool render(std::string_view method, const std::array<float, 6>& p, std::span<std::complex<float>> bins, float x);

}  // namespace dsp::ondril::recipes
