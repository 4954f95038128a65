#pragma once
// The delay line of the synth rack's delay-based units: a ring of 2^k floats read at a
// fractional delay D behind the write position w by linear interpolation between the two
// samples around N + w - D.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace dsp::ondril::fx {

struct Ring {
  std::vector<float> m;
  uint32_t mask = 0;

  // The smallest power of two not below `samples`.
  void allocate(uint32_t samples) {
    m.assign(std::bit_ceil(samples < 1 ? 1u : samples), 0.0f);
    mask = uint32_t(m.size()) - 1;
  }
  void clear() { std::fill(m.begin(), m.end(), 0.0f); }
  uint32_t size() const { return mask + 1; }

  // D in 0 .. N - 1. With p = N + w - D, i = floor(p) and f = p - i, the value
  // m[i] + f (m[i + 1] - m[i]); the whole and fractional parts of D are taken apart so that the
  // fraction keeps its precision on long lines.
  inline float read(uint32_t w, float d) const {
    const float whole = std::floor(d);
    const float frac = d - whole;
    const uint32_t borrow = frac > 0.0f ? 1u : 0u;
    const uint32_t i = (size() + w - uint32_t(whole) - borrow) & mask;
    const float f = borrow ? 1.0f - frac : 0.0f;
    const float a = m[i];
    return a + f * (m[(i + 1) & mask] - a);
  }
};

}  // namespace dsp::ondril::fx
