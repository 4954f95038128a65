#pragma once
// The 5 Hz DC blocker after the asymmetric saturation stages of the opto and FET compressors:
// their bias turns level changes into a slowly moving offset that must not reach the output.
#include <cmath>
#include <cstdint>

namespace dsp::classic {

// Coefficient exp(-2 pi 5 / rate) of the 5 Hz high-pass.
inline float dc_block_coef(float sample_rate) { return std::exp(-2.0f * float(M_PI) * 5.0f / sample_rate); }

struct DcBlock {
  float prev_in = 0.0f, prev_out = 0.0f;

  inline float run(float y, float coef) {
    float out = (y - prev_in) + coef * prev_out;
    if (std::fabs(out) < 1e-20f) out = 0.0f;
    prev_in = y;
    prev_out = out;
    return out;
  }
  void clear() { prev_in = prev_out = 0.0f; }
};

// Runs a left and a right blocker over n samples of a and b in place, the two recursions side by
// side.
inline void run_pair(DcBlock (&dc)[2], float coef, float* a, float* b, uint32_t n) {
  DcBlock l = dc[0], r = dc[1];
  for (uint32_t j = 0; j < n; ++j) {
    a[j] = l.run(a[j], coef);
    b[j] = r.run(b[j], coef);
  }
  dc[0] = l;
  dc[1] = r;
}

}  // namespace dsp::classic
