#pragma once
// Reading a circular delay line at a fractional delay. Every delay is held in [1, length - 2]
// before the read, so that neither a delay out of range nor one that is not a number can reach an
// index.
#include <cstdint>

namespace dsp::common {

// d held in [1, hi]; a value that is not a number becomes 1.
inline float hold_delay(float d, float hi) { return d >= 1.0f ? (d <= hi ? d : hi) : 1.0f; }

// The linearly interpolated value `d` samples (0 <= d <= length - 2) behind write index `w`:
// delay 0 is the sample at `w`, so a line written before it is read can be read below one sample.
inline float read_delay(const float* b, uint32_t len, uint32_t w, float d) {
  const uint32_t di = uint32_t(d);
  const float df = d - float(di);
  uint32_t i1 = w + len - di;
  if (i1 >= len) i1 -= len;
  const uint32_t i0 = i1 == 0 ? len - 1 : i1 - 1;
  return b[i0] * df + b[i1] * (1.0f - df);
}

}  // namespace dsp::common
