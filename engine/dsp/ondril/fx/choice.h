#pragma once
// Reading a rack unit's choice row: the value truncated toward zero and limited to 0..last, so
// that an out-of-range value (or one that is not a number, read as 0) still names a choice.
#include <cstdint>

namespace dsp::ondril::fx {

inline uint32_t choice(float v, uint32_t last) {
  return v >= 1.0f ? (v < float(last) ? uint32_t(v) : last) : 0u;
}

}  // namespace dsp::ondril::fx
