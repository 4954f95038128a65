/*
 * Finds the earliest loud frame over all channels and cuts the same number of frames from each.
 */
#include "engine/dsp/tamblo/library/lead_in.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dsp::tamblo::library {

std::vector<std::vector<float>> trim_lead_in(std::vector<std::vector<float>> channels) {
  size_t first = SIZE_MAX;
  for (const auto& ch : channels)
    for (size_t i = 0; i < ch.size() && i < first; ++i)
      if (std::fabs(ch[i]) > kLeadInThreshold) {
        first = i;
        break;
      }
  // First loud frame 100 gives start 52; at 48 or below nothing is cut, and the test keeps the
  // unsigned subtraction from wrapping.
  const size_t start = (first != SIZE_MAX && first >= kLeadInFrames) ? first - kLeadInFrames : 0;
  if (start == 0) return channels;
  for (auto& ch : channels) ch.erase(ch.begin(), ch.begin() + static_cast<std::ptrdiff_t>(std::min(start, ch.size())));
  return channels;
}

}  // namespace dsp::tamblo::library
