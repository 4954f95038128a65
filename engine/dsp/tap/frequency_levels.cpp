#include "engine/dsp/tap/frequency_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace dsp::tap {

Spectrum::Spectrum(uint32_t size)
    : size_(std::bit_ceil(std::max(size, 4u))),
      window_(size_),
      plan_(size_ / 2, fft::Direction::Forward),
      time_(size_),
      freq_(size_ / 2),
      scratch_(size_ / 2),
      twiddle_(size_ / 2),
      levels_(size_ / 2, -140.0f),
      powers_(size_ / 2, kFloorPower) {
  // Periodic Hann: the denominator is the size, so the window repeats seamlessly.
  for (uint32_t i = 0; i < size_; ++i)
    window_[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(size_)));
  for (uint32_t k = 0; k < size_ / 2; ++k)
    twiddle_[k] = std::complex<float>(std::polar(1.0, -2.0 * M_PI * double(k) / double(size_)));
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
  // The real input as a complex signal of half the length (even samples real, odd imaginary):
  // one transform of size / 2, then each bin of the whole is put together from it.
  const uint32_t half = size_ / 2;
  for (uint32_t n = 0; n < half; ++n)
    freq_[n] = {time_[2 * n] * window_[2 * n], time_[2 * n + 1] * window_[2 * n + 1]};
  plan_.transform(freq_, scratch_);
  // A sine of amplitude 1 peaks at size / 4 after the Hann window (coherent gain 1/2, and half
  // of its energy in the mirrored bin), hence the factor 4 / size.
  const float scale = 4.0f / float(size_);
  const float scale2 = scale * scale;
  for (uint32_t k = 0; k < half; ++k) {
    const std::complex<float> z = freq_[k], m = std::conj(freq_[k == 0 ? 0 : half - k]);
    const std::complex<float> even = 0.5f * (z + m);                           // of the even samples
    const std::complex<float> odd = std::complex<float>(0.0f, -0.5f) * (z - m);  // of the odd samples
    const float p = scale2 * std::norm(even + twiddle_[k] * odd);
    powers_[k] = p > kFloorPower ? p : kFloorPower;
    levels_[k] = p > kFloorPower ? 10.0f * std::log10(p) : -140.0f;
  }
}

}  // namespace dsp::tap
