#pragma once
// The FET's stepped ratios: 4, 8, 12 or 20 (the candidates of the snapping rule), each with its
// slope and knee width; the knee narrows as the ratio rises. Any value reads as its nearest step,
// so a map that was never snapped still plays one of the four.
#include <cstdint>

namespace dsp::classic {

struct FetRatio {
  float ratio;
  float slope;    // 1 - 1/ratio
  float knee_db;  // soft-knee width
};

FetRatio fet_ratio(float value);

}  // namespace dsp::classic
