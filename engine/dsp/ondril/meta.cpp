/*
 * Picks a value curve for each parameter row from its unit and minimum, once, and turns normalised
 * positions back into row units from that stored record. Changing a unit in PARAMS therefore
 * changes how modulation sweeps the row.
 */
#include "engine/dsp/ondril/meta.h"

#include <algorithm>
#include <cmath>

namespace dsp::ondril::voice {

const std::array<Meta, kRows>& meta() {
  static const std::array<Meta, kRows> table = [] {
    std::array<Meta, kRows> t{};
    for (uint32_t r = 0; r < kRows; ++r) {
      const ParamSpec& p = PARAMS[r];
      Meta m{float(p.min), float(p.max), Meta::Linear};
      // denormalise divides by the minimum on this curve, so mono_below (0 to 500 Hz) stays
      // linear.
      if ((p.unit == "Hz" || p.unit == "s") && m.min > 0.0f)
        m.curve = Meta::Exponential;
      else if (p.unit == "ms")
        m.curve = Meta::Cubic;
      t[r] = m;
    }
    return t;
  }();
  return table;
}

float denormalise(const Meta& m, float t) {
  t = std::min(t, 1.0f);
  switch (m.curve) {
    case Meta::Exponential: return m.min * std::pow(m.max / m.min, t);
    case Meta::Cubic: return m.min + (m.max - m.min) * t * t * t;
    default: return m.min + (m.max - m.min) * t;
  }
}

}  // namespace dsp::ondril::voice
