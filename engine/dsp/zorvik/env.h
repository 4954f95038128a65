#pragma once
// The Zorvik envelope: exponential segments that behave like an analog contour. The attack aims
// past the top (at 1.3) so it arrives at 1 in the set time with a rounded but quick rise; decay
// and release fall by 40 dB in the set time.
#include <cstdint>

namespace dsp::zorvik::env {

// An envelope's settings, from the rows `fenv_*` or `aenv_*`.
struct Settings {
  float attack_ms = 1.0f;
  float decay_ms = 300.0f;
  float sustain = 1.0f;
  float release_ms = 110.0f;
  bool loop = false;
};

struct Env {
  enum Stage : uint8_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

  // The inputs the coefficients were computed for (negative: none yet).
  float attack_ms = -1.0f, decay_ms = -1.0f, release_ms = -1.0f, rate = -1.0f;
  float value = 0.0f;
  float attack_coef = 0.0f, decay_coef = 0.0f, release_coef = 0.0f;
  float sustain = 0.0f;
  uint8_t stage = kIdle;
  uint8_t looping = 0;

  // Takes new settings at `rate` samples per second. The exponentials are recomputed only when
  // a time or the rate changed; sustain and loop are taken every time.
  void set(const Settings& s, float rate);

  // A key: the attack starts from wherever the value is (no jump to 0).
  void note_on() { stage = kAttack; }
  void note_off() {
    if (stage != kIdle) stage = kRelease;
  }
  // Silent and idle; the coefficients stay.
  void clear() {
    value = 0.0f;
    stage = kIdle;
  }

  // One sample.
  float advance() {
    switch (stage) {
      case kAttack:
        value += (1.3f - value) * attack_coef;
        if (value >= 1.0f) {
          value = 1.0f;
          stage = kDecay;
        }
        break;
      case kDecay: {
        value = sustain + (value - sustain) * decay_coef;
        const float d = value > sustain ? value - sustain : sustain - value;
        const float room = 1.0f - sustain > 0.001f ? 1.0f - sustain : 0.001f;
        if (d <= room * 0.01f) stage = looping ? kAttack : kSustain;
        break;
      }
      case kSustain:
        value += (sustain - value) * 0.002f;
        break;
      case kRelease:
        value *= release_coef;
        if (value < 0.00001f) {
          value = 0.0f;
          stage = kIdle;
        }
        break;
      default:
        break;
    }
    return value;
  }
};

}  // namespace dsp::zorvik::env
