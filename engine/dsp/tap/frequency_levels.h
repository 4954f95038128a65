#pragma once
// A spectrum analyser over the newest values of a tap ring: periodic Hann window, complex FFT,
// bin levels in dB scaled so that a full-scale sine reads about 0 dB and silence -140 dB. The
// real input goes through one complex transform of half its length.
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/fft.h"
#include "engine/dsp/tap/tap_ring.h"

namespace dsp::tap {

class Spectrum {
 public:
  // `size` is rounded up to a power of two of at least 4; levels start at -140 dB.
  explicit Spectrum(uint32_t size);

  uint32_t size() const { return size_; }
  // size() / 2 bin levels in dB; bin k is centred on k x rate / size().
  std::span<const float> levels() const { return levels_; }
  // The same bins as powers (10^(level / 10)), at least kFloorPower.
  std::span<const float> powers() const { return powers_; }
  static constexpr float kFloorPower = 1e-14f;  // -140 dB

  // Analyses the newest size() values of the ring (zeros in front when fewer were written).
  // Allocates nothing.
  void run(const TapRing& ring);
  // A missing ring analyses silence: every level reads -140 dB.
  void run(const TapRing* ring);

 private:
  uint32_t size_;
  std::vector<float> window_;
  fft::Plan<float> plan_;
  std::vector<float> time_;
  std::vector<std::complex<float>> freq_;
  std::vector<std::complex<float>> scratch_;
  std::vector<std::complex<float>> twiddle_;  // e^(-2 pi i k / size) for k below size / 2
  std::vector<float> levels_;
  std::vector<float> powers_;

  void analyse();
};

}  // namespace dsp::tap
