#pragma once
// The FET's stepped ratios: 4, 8, 12 or 20, each with its slope and knee width (the knee
// narrows as the ratio rises). Any value reads as its nearest step on a logarithmic scale, ties
// to the smaller, so an unsnapped map still plays one of the four.
#include <array>
#include <cstdint>

namespace dsp::classic {

struct FetRatio {
  float ratio;
  float slope;    // 1 - 1/ratio
  float knee_db;  // soft-knee width
};

inline constexpr std::array<float, 4> kFetRatios = {4.0f, 8.0f, 12.0f, 20.0f};

FetRatio fet_ratio(float value);

}  // namespace dsp::classic
