#pragma once
// The sung notes of a pitch track: runs of steady pitch, each with its median pitch, and how
// much its slow pitch line drifts and the voice wobbles around it.
#include <cstdint>
#include <vector>

#include "engine/analysis/pitch_track.h"

namespace analysis {

struct SungNote {
  uint64_t start = 0;        // first sample (start_frame × hop)
  uint64_t end = 0;          // end_frame × hop
  uint64_t start_frame = 0;  // first track frame of the note
  uint64_t end_frame = 0;    // frame after the last one
  int32_t note = 0;          // nearest MIDI note of the median pitch
  float pitch = 0.0f;        // median pitch, fractional MIDI note (69 = 440 Hz)
  float cents = 0.0f;        // (pitch − note) × 100
  float drift_cents = 0.0f;  // how far the slow pitch line moves within the note
  float wobble_cents = 0.0f; // RMS distance of the pitch from the slow line
};

// Runs of frames within 0.8 semitone of the mean of their last 12 values, at least 70 ms long;
// the median over the run without its ends, a slow line of about 180 ms. A hop of 0 gives no
// notes; a non-finite frequency counts as unpitched.
std::vector<SungNote> notes_from_pitch(const PitchTrack& track, float sample_rate);

}  // namespace analysis
