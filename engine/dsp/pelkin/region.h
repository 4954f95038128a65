#pragma once
// One playable cut of the slicer's recording, copied from a slice of the state.
#include <cstddef>
#include <optional>

namespace dsp::pelkin::engine {

struct Region {
  std::optional<float> pitch;  // sung pitch, a MIDI note number with fraction
  // Bounds: 0 or more is a frame of the source recording; a negative value v is a time of -1 - v
  // seconds not yet converted (the recording is still loading).
  double start = 0.0;
  double end = 0.0;
  float gain = 1.0f;  // linear
  float tune = 0.0f;  // semitones
  bool reverse = false;
};

inline constexpr size_t kMaxRegions = 48;

}  // namespace dsp::pelkin::engine
