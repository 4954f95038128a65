/*
 * Moves one envelope through its stages. Each call advances the position by dt over the stage's
 * length, then derives the level from that position. Time left over from an attack or hold goes
 * into the decay, while sustain and release use no carry. Sustain lasts until the caller changes
 * the stage through release, retrigger or a new note.
 */
#include "engine/dsp/ondril/env.h"

#include <algorithm>
#include <cmath>

namespace dsp::ondril::voice {

namespace {
constexpr float kMinStageMs = 0.01f;
}

float env_curve(float t, float c) {
  // Near c = 0 the quotient below tends to 0 / 0, so its limit, the straight line, is returned.
  if (std::fabs(c) < 0.001f) return t;
  return (1.0f - std::exp(-6.0f * c * t)) / (1.0f - std::exp(-6.0f * c));
}

float Env::advance(Env& e, const EnvSettings& s, float dt_ms) {
  const float attack = std::max(s.attack_ms, kMinStageMs), hold = std::max(s.hold_ms, kMinStageMs);
  const float decay = std::max(s.decay_ms, kMinStageMs), release = std::max(s.release_ms, kMinStageMs);
  // Time carried from a stage that ended inside this step into the decay, in ms.
  float carry = -1.0f;
  switch (e.stage) {
    case Attack: {
      e.position += dt_ms / attack;
      if (e.position < 1.0f) {
        e.level = e.start + (1.0f - e.start) * env_curve(e.position, s.attack_curve);
        return e.level;
      }
      // With a 2 ms attack at position 0.75, a 1 ms step reaches 1.25 and leaves 0.25 x 2 = 0.5
      // ms.
      const float left = (e.position - 1.0f) * attack;
      e.level = 1.0f;
      if (s.hold_ms > kMinStageMs) {
        e.stage = Hold;
        e.position = left / hold;
        if (e.position < 1.0f) return e.level;
        carry = (e.position - 1.0f) * hold;
      } else {
        carry = left;
      }
      break;
    }
    case Hold:
      e.position += dt_ms / hold;
      e.level = 1.0f;
      if (e.position < 1.0f) return e.level;
      carry = (e.position - 1.0f) * hold;
      break;
    case Decay:
      e.position += dt_ms / decay;
      break;
    case Sustain:
      e.level = s.sustain;
      return e.level;
    case Release:
      e.position += dt_ms / release;
      if (e.position < 1.0f) {
        e.level = e.start * (1.0f - env_curve(e.position, s.release_curve));
      } else {
        e.level = 0.0f;
        e.stage = Off;
      }
      return e.level;
    default:
      e.level = 0.0f;
      return e.level;
  }
  // A decay already running has carry -1 and keeps its position; a carry of exactly 0 still enters
  // the decay.
  if (carry >= 0.0f) {  // entering the decay with the time left over
    e.stage = Decay;
    e.position = carry / decay;
  }
  if (e.position < 1.0f) {
    e.level = 1.0f - (1.0f - s.sustain) * env_curve(e.position, s.decay_curve);
  } else {
    e.level = s.sustain;
    e.stage = Sustain;
  }
  return e.level;
}

}  // namespace dsp::ondril::voice
