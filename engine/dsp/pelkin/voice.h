#pragma once
// One of the slicer's 16 voices: which cut it plays, where it is in the recording, how fast it
// moves, where it sits in the stereo field and how loud it is.
#include <cstdint>

namespace dsp::pelkin::engine {

struct Voice {
  enum State : uint8_t { kFree = 0, kPlaying = 1, kReleasing = 2 };

  uint32_t cut = 0;       // region index
  double position = 0.0;  // frame of the source recording
  double rate = 1.0;      // source frames per output frame
  double target = 1.0;    // the rate it glides to
  float gain_l = 1.0f, gain_r = 1.0f;
  uint64_t stamp = 0;       // the note counter at its last note-on
  double countdown = 0.0;   // output frames to the next stutter retrigger
  float envelope = 0.0f;    // 0 to 1
  float amplitude = 0.0f;   // set at note-on
  float kill = 1.0f;        // 1 when not fading; below 1 it falls to 0 within 4 ms
  uint8_t note = 0;
  uint8_t state = kFree;
  bool gate = false;  // the key is still held
  bool pad = false;   // routed as a pad

  bool free() const { return state == kFree; }
};

inline constexpr uint32_t kVoices = 16;

}  // namespace dsp::pelkin::engine
