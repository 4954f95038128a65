#pragma once
// One AHDSR envelope of an Ondril voice, stepped once per control chunk.
//
// Stage curves share one shape k(t, c) = (1 - e^(-6ct)) / (1 - e^(-6c)): positive c rises fast
// and eases, negative c starts slow, |c| < 0.001 is a straight line. Time left over when a stage
// ends inside a step carries into the next stage, so short stages keep their exact length.
#include <cstdint>

namespace dsp::ondril::voice {

// The eight settings of one envelope: times in ms (each used as at least 0.01 ms), the sustain
// level 0..1 and the three curves -1..1.
struct EnvSettings {
  float attack_ms = 2.0f;
  float hold_ms = 0.0f;
  float decay_ms = 300.0f;
  float sustain = 1.0f;
  float release_ms = 120.0f;
  float attack_curve = 0.0f;
  float decay_curve = 0.5f;
  float release_curve = 0.5f;
};

// k(t, c): the stage curve at progress t.
float env_curve(float t, float c);

struct Env {
  enum Stage : uint8_t { Off = 0, Attack = 1, Hold = 2, Decay = 3, Sustain = 4, Release = 5 };

  float position = 0.0f;  // progress 0..1 through the stage
  float level = 0.0f;     // the output
  float start = 0.0f;     // where the attack or the release began
  uint8_t stage = Off;

  // Steps the envelope by dt milliseconds and answers the level it stored.
  static float advance(Env& e, const EnvSettings& s, float dt_ms);

  // A note start: attack from 0.
  void start_note() { *this = Env{0.0f, 0.0f, 0.0f, Attack}; }
  // A retrigger (mono play): attack again from the level reached.
  void retrigger() {
    stage = Attack;
    position = 0.0f;
    start = level;
  }
  // A note-off: release from the level reached.
  void release() {
    stage = Release;
    position = 0.0f;
    start = level;
  }
};

}  // namespace dsp::ondril::voice
