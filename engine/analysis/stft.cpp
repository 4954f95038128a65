/*
 * Cuts the signal into overlapping windowed frames and stores the magnitudes of each one's Fourier
 * transform. One plan and one pair of buffers serve all frames.
 */
#include "engine/analysis/stft.h"

#include <cmath>
#include <complex>

#include "engine/analysis/finite.h"
#include "engine/dsp/fft.h"

namespace analysis {

Stft stft(std::span<const float> signal, size_t n, size_t hop) {
  Stft out;
  out.n = n;
  out.hop = hop;
  // The length check also keeps the unsigned subtraction in the reserve below from wrapping.
  if (n < 2 || hop < 1 || signal.size() < n) return out;
  const auto plan = dsp::fft::Plan<float>::forward(n);
  std::vector<float> window(n);
  for (size_t i = 0; i < n; ++i) window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n)));
  std::vector<std::complex<float>> data(n), scratch(n);
  out.frames.reserve((signal.size() - n) / hop + 1);
  for (size_t p = 0; p + n <= signal.size(); p += hop) {
    for (size_t i = 0; i < n; ++i) data[i] = {finite_or_zero(signal[p + i]) * window[i], 0.0f};
    plan.transform(data, scratch);
    std::vector<float>& mags = out.frames.emplace_back(n / 2 + 1);
    // Real input gives a mirrored upper half, so bins past n / 2 add nothing.
    for (size_t k = 0; k <= n / 2; ++k) mags[k] = std::abs(data[k]);
  }
  return out;
}

}  // namespace analysis
