#pragma once
// Short-time magnitude spectra of a mono signal.
#include <cstddef>
#include <span>
#include <vector>

namespace analysis {

struct Stft {
  std::vector<std::vector<float>> frames;  // n / 2 + 1 magnitudes each, bin 0 = DC
  size_t n = 0;                            // frame length in samples
  size_t hop = 0;                          // frame f starts at sample f × hop
};

// Frames of n samples every hop samples while a whole frame fits (none when the signal is
// shorter than n), each under a periodic Hann window, transformed without scaling. n < 2 or
// hop < 1 gives no frames. Non-finite samples count as 0.
Stft stft(std::span<const float> signal, size_t n, size_t hop);

}  // namespace analysis
