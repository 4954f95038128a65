#pragma once
// The stereo test signal every CPU benchmark feeds: xorshift32 white noise at -6 dBFS peak
// (uniform in [-0.25, 0.25)), so that the project's devices and the peer plug-ins hear the same.
#include <cstddef>
#include <cstdint>

namespace bench {

// Fills n samples, advancing the generator state.
inline void fill_noise(uint32_t& seed, float* v, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    seed ^= seed << 13; seed ^= seed >> 17; seed ^= seed << 5;
    v[i] = 0.5f * (float(seed) / 4294967296.0f - 0.5f);
  }
}

}  // namespace bench
