#pragma once
// Small measures of a recording that the cutting uses and the panel shares: the nearest rising
// zero crossing, RMS, the median pitch of a range of a pitch track, and note names.
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "engine/analysis/pitch_track.h"

namespace dsp::pelkin {

// The index i nearest to n with samples[i - 1] <= 0 < samples[i], searched in
// [max(n - w, 1), min(n + w, size)); the smaller index on equal distance; n when there is none.
size_t zero_cross(std::span<const float> samples, size_t n, size_t w);

// Root mean square; 0 for no samples. Non-finite samples count as 0.
float rms(std::span<const float> samples);

// Median MIDI pitch of the voiced frames among frames [a / hop, min(b / hop, frames)): none with
// fewer than 3 voiced frames or fewer than 30 per cent voiced; the upper middle of an even count.
std::optional<float> pitch_of(const analysis::PitchTrack& track, size_t a, size_t b);

// "C4" for 60: sharps only, nearest note (halves away from zero), octave n / 12 - 1.
std::string note_name(float pitch);

}  // namespace dsp::pelkin
