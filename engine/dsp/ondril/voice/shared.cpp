/*
 * Fills a voice block from the parameter defaults, rows first, because the macros and the LFO
 * settings are then read back from the filled arrays.
 */
#include "engine/dsp/ondril/voice/shared.h"

namespace dsp::ondril::voice {

Shared Shared::defaults() {
  Shared s;
  for (uint32_t r = 0; r < kRows; ++r) {
    const float v = float(PARAMS[r].def);
    s.set[r] = v;
    s.effective[r] = v;
    s.normalised[r] = to_norm(r, v);
  }
  for (uint32_t m = 0; m < 4; ++m) s.macros[m] = s.set[11 + m];
  const auto basic = tables::get(0);
  s.tables = {basic, basic, basic};
  s.sub_table = basic;
  s.lfo = lfo_params(s.set, s.effective, 120.0);
  return s;
}

}  // namespace dsp::ondril::voice
