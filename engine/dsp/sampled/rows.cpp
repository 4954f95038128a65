#include "engine/dsp/sampled/rows.h"

#include <algorithm>
#include <cmath>

namespace dsp::sampled {

ParamMap params_for(const format::Manifest& m) {
  ParamMap out = defaults_of(kSampledParams);
  for (const auto& [name, value] : m.play) {
    const int row = find_row(kSampledParams, name);
    if (row < 0) continue;
    const ParamSpec& r = kSampledParams[row];
    // Clamping would let a value that is not a number through: it keeps the default.
    if (!std::isnan(value)) out[name] = std::clamp(value, r.min, r.max);
  }
  return out;
}

}  // namespace dsp::sampled
