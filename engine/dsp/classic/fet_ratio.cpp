/*
 * Turns a ratio setting into the nearest step's ratio, slope and knee.
 */
#include "engine/dsp/classic/fet_ratio.h"

#include <iterator>

#include "engine/dsp/classic/snap.h"

namespace dsp::classic {

namespace {

// Both tables share their index with kFetRatios, so the three orders must match.
constexpr float kSlopes[4] = {0.75f, 0.875f, 1.0f - 1.0f / 12.0f, 0.95f};
constexpr float kKnees[4] = {6.0f, 4.0f, 3.0f, 2.0f};
static_assert(std::size(kFetRatios) == 4);

}  // namespace

FetRatio fet_ratio(float value) {
  const uint32_t i = nearest(kFetRatios, value);
  return {kFetRatios[i], kSlopes[i], kKnees[i]};
}

}  // namespace dsp::classic
