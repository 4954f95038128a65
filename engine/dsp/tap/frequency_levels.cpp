#include "engine/dsp/tap/frequency_levels.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/common/vec_math.h"

namespace dsp::tap {

Spectrum::Spectrum(uint32_t size)
    : size_(std::bit_ceil(std::max(size, 1u))),
      window_(size_),
      plan_(size_ / 2, fft::Direction::Forward),
      time_(size_),
      freq_(std::max(size_ / 2, 1u)),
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
  const uint32_t half = size_ / 2;
  if (half == 0) return;
  for (uint32_t i = 0; i < size_; ++i) time_[i] *= window_[i];
  plan_.transform_real(time_.data(), freq_.data());
  // A sine of amplitude 1 peaks at size / 4 after the Hann window (coherent gain 1/2, and half
  // of its energy in the mirrored bin), hence the factor 4 / size. Magnitudes are taken in
  // double and rounded once, as the library's float hypot does; bin 0 is real (its imaginary
  // part holds the Nyquist bin, which has no level). The logarithms run in vector lanes.
  const float scale = 4.0f / float(size_);
  levels_[0] = std::max(scale * std::fabs(freq_[0].real()), 1e-7f);
  for (uint32_t k = 1; k < half; ++k) {
    const double re = freq_[k].real(), im = freq_[k].imag();
    levels_[k] = std::max(scale * float(std::sqrt(re * re + im * im)), 1e-7f);
  }
  common::log10_span(levels_.data(), levels_.data(), half);
  for (uint32_t k = 0; k < half; ++k) levels_[k] *= 20.0f;
}

}  // namespace dsp::tap
