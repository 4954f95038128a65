#pragma once
// Onset times of a mono signal from the rise of its log spectrum.
#include <cstddef>
#include <span>
#include <vector>

namespace analysis {

// Sample positions of the onsets, in time order: the log spectral flux of 1024-sample frames
// every 256 samples, normalised to its largest value, peaks above an adaptive threshold (delta
// 0.04 / sensitivity) at least 60 ms apart, each placed at the 32-sample block with the largest
// rise of difference energy around its frame. Fewer than four frames give none. Non-finite
// samples count as 0.
std::vector<size_t> onsets(std::span<const float> signal, float sample_rate, float sensitivity);

}  // namespace analysis
