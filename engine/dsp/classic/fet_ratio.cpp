#include "engine/dsp/classic/fet_ratio.h"

#include <algorithm>
#include <cmath>

namespace dsp::classic {

namespace {

constexpr float kSlopes[4] = {0.75f, 0.875f, 1.0f - 1.0f / 12.0f, 0.95f};
constexpr float kKnees[4] = {6.0f, 4.0f, 3.0f, 2.0f};

// Nearest step by |ln(x / c)|; a later step wins only when strictly nearer.
uint32_t nearest_step(float x) {
  x = std::max(x, 0.000001f);
  if (!(x == x)) x = 0.000001f;
  uint32_t best = 0;
  float best_d = std::fabs(std::log(x / kFetRatios[0]));
  for (uint32_t i = 1; i < kFetRatios.size(); ++i) {
    const float d = std::fabs(std::log(x / kFetRatios[i]));
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

}  // namespace

FetRatio fet_ratio(float value) {
  const uint32_t i = nearest_step(value);
  return {kFetRatios[i], kSlopes[i], kKnees[i]};
}

}  // namespace dsp::classic
