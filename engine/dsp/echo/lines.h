#pragma once
// The echo's plain repeats for a run of samples, vectorised (Google Highway, dispatched at run
// time): the four lines' reads, their four loop filters side by side in one vector, the writes
// back and the wet sums, for the styles without ping-pong, space-echo heads, wobble or drive.
#include <cstdint>

namespace dsp::echo {

struct LineRun {
  float* line[4];  // left A, left B, right A, right B
  uint32_t len = 0, w = 0;
  float hi = 0.0f;  // the longest delay read
  // Per sample: the delays of the A and B reads now and before the crossfade, the new delay's
  // share x (1 = no crossfade) and the feedback.
  const float *a, *b, *oa, *ob, *x, *fb;
  bool fading = false;  // some x below 1
  bool still = false;   // the same delays on every sample (m at most 256)
  // The loop filters' coefficients (b0, b1, b2, a1, a2) for the high-pass, low-pass and colour
  // sections, the same in every loop, and their states s1, s2 per loop (in line order of the
  // loop index: loop k filters the read that feeds line k ^ 1).
  float coef[3][5];
  float s1[3][4], s2[3][4];
  bool colour = false;
};

// Runs m samples: inputs xl, xr; wet sums to wl, wr. Advances r.w and the filter states.
void run_lines(LineRun& r, const float* xl, const float* xr, float* wl, float* wr, uint32_t m);

}  // namespace dsp::echo
