#pragma once
// A fixed delay of 0..63 whole samples: a 64-sample ring and its write index. The distortion's
// compensation delays (at most 39 samples) line its dry and clean signals up with the
// oversampled ones.
#include <array>
#include <cstdint>

namespace dsp::ondril::fx {

struct SampleDelay {
  static constexpr uint32_t kSize = 64;
  std::array<float, kSize> ring{};
  uint32_t write = 0;

  // Writes x and returns the value written `delay` samples ago (x itself at delay 0).
  inline float process(float x, uint32_t delay) {
    ring[write] = x;
    const float out = ring[(write - delay) & (kSize - 1)];
    write = (write + 1) & (kSize - 1);
    return out;
  }
  void clear() {
    ring.fill(0.0f);
    write = 0;
  }
};

}  // namespace dsp::ondril::fx
