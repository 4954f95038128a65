// The synthesis half of the pitch corrector's per-sample path and its output.
#include <cmath>

#include "engine/dsp/tune/tune.h"

namespace dsp::tune {

bool Tune::synthesis_sample(float& l, float& r) noexcept {
  const uint64_t at = (now - latency_samples) & mask;
  const float dl = in_l[at], dr = in_r[at];
  if (std::fabs(out_gain - gain_smooth) > 1e-6f) gain_smooth += 0.004f * (out_gain - gain_smooth);
  else gain_smooth = out_gain;
  l = dl * gain_smooth;
  r = dr * gain_smooth;
  return false;
}

}  // namespace dsp::tune
