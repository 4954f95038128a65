#include "engine/dsp/tap/frequency_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dsp::tap {

Spectrum::Spectrum(uint32_t size)
    : size_(std::bit_ceil(std::max(size, 1u))),
      window_(size_),
      plan_(size_, fft::Direction::Forward),
      time_(size_),
      freq_(size_),
      scratch_(size_),
      levels_(size_ / 2, -140.0f) {
  // Periodic Hann: the denominator is the size, so the window repeats seamlessly.
  for (uint32_t i = 0; i < size_; ++i)
    window_[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(size_)));
}

void Spectrum::run(const TapRing& ring) {
  ring.read_newest(time_);
  analyse();
}

void Spectrum::run(const TapRing* ring) {
  if (ring) return run(*ring);
  std::fill(time_.begin(), time_.end(), 0.0f);
  analyse();
}

void Spectrum::analyse() {
  for (uint32_t i = 0; i < size_; ++i) freq_[i] = {time_[i] * window_[i], 0.0f};
  plan_.transform(freq_, scratch_);
  // A sine of amplitude 1 peaks at size / 4 after the Hann window (coherent gain 1/2, and half
  // of its energy in the mirrored bin), hence the factor 4 / size.
  const float scale = 4.0f / float(size_);
  for (uint32_t k = 0; k < size_ / 2; ++k)
    levels_[k] = 20.0f * std::log10(std::max(scale * std::abs(freq_[k]), 1e-7f));
}

}  // namespace dsp::tap
