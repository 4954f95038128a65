#include "engine/dsp/zorvik/env.h"

#include <algorithm>
#include <cmath>

namespace dsp::zorvik::env {

namespace {

// Samples of a segment: at least the floor time, at least one sample.
double samples(float rate, float ms, float floor_ms) {
  return std::max(double(rate) * std::max(double(ms), double(floor_ms)) * 0.001, 1.0);
}

}  // namespace

void Env::set(const Settings& s, float r) {
  sustain = std::clamp(s.sustain, 0.0f, 1.0f);
  looping = s.loop ? 1 : 0;
  if (s.attack_ms == attack_ms && s.decay_ms == decay_ms && s.release_ms == release_ms && r == rate) return;
  attack_ms = s.attack_ms;
  decay_ms = s.decay_ms;
  release_ms = s.release_ms;
  rate = r;
  // 1 - e^(-1.4663372) = 1 / 1.3: aiming at 1.3, the attack passes 1 after exactly N samples.
  attack_coef = float(1.0 - std::exp(-1.4663372 / samples(r, s.attack_ms, 0.25f)));
  // A factor 0.01 (40 dB) over the set time.
  decay_coef = float(std::exp(-4.60517 / samples(r, s.decay_ms, 0.5f)));
  release_coef = float(std::exp(-4.60517 / samples(r, s.release_ms, 0.5f)));
}

}  // namespace dsp::zorvik::env
