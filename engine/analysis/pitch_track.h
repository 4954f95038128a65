#pragma once
// A pitch track of a mono signal: YIN with cumulative mean normalisation and parabolic
// refinement, one frequency per 256-sample hop.
#include <cstddef>
#include <span>
#include <vector>

namespace analysis {

struct PitchTrack {
  std::vector<float> hz;  // one per frame; 0 = unpitched
  size_t hop = 256;       // samples between frame starts
};

// Frames of min(length, 2048) samples every 256 samples; periods between sr / 1100 and sr / 65
// samples, threshold 0.15, then a 3-point median over the pitched frames. Non-finite samples
// count as 0.
PitchTrack pitch_track(std::span<const float> signal, float sample_rate);

}  // namespace analysis
