/*
 * Advances one oscillator for both channels and uses it to shift or ring-modulate the input plus
 * the fed-back last output, in place. The mode is chosen once per run, and both modes share the
 * phase and the feedback value, so these carry over when it changes. Channel states are worked on
 * as copies and stored back after the loop.
 */
#include "engine/dsp/ondril/fx/shifter.h"

#include <cmath>
#include <numbers>

#include "engine/dsp/common/broken_invariant.h"
#include "engine/dsp/common/flush.h"

namespace dsp::ondril::fx {

namespace {

// Every coefficient in both tables is below 1, so a section's feedback from two frames ago dies
// away.
constexpr float kA[4] = {0.4794009f, 0.8762185f, 0.97659755f, 0.9974992f};
constexpr float kB[4] = {0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f};

// The 1e-20 in what each section stores keeps silence from decaying into subnormal numbers.
inline float chain(std::array<Shifter::Section, 4>& s, const float (&c)[4], float v) {
  for (int j = 0; j < 4; ++j) {
    Shifter::Section& q = s[j];
    const float out = c[j] * (v + q.y2) - q.x2;
    // The older values move along before the newer ones are overwritten, and each section's output
    // feeds the next.
    q.x2 = q.x1;
    q.x1 = v + 1e-20f;
    q.y2 = q.y1;
    q.y1 = out + 1e-20f;
    v = out;
  }
  return v;
}

}  // namespace

void Shifter::prepare(uint32_t, float sample_rate) { sample_rate_ = sample_rate; }

void Shifter::reset() { ch_ = {}; }

void Shifter::run(std::span<const float> p, std::span<float> left, std::span<float> right, const RunCtx&) {
  if (p.size() < kParams) common::broken_invariant("the frequency shifter got fewer than its 5 parameters");
  const size_t n = left.size();
  if (right.size() < n) common::broken_invariant("the frequency shifter's right channel is shorter than its left");
  const double inc = double(p[0]) / double(sample_rate_);
  const bool ring = p[1] > 0.5f;
  const float fb = p[2], mix = p[4];
  // Spread 0.5 gives 0, which leaves the right channel only its cosine part.
  const float right_sin = 1.0f - 2.0f * p[3];
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  double phase = phase_;
  Channel L = ch_[0], R = ch_[1];
  if (ring) {
    for (size_t i = 0; i < n; ++i) {
      phase += inc;
      // Subtracting the floor wraps downward shifts too: -2000 Hz at 48000 Hz steps phase 0 to
      // -0.0417, which becomes 0.9583.
      phase -= std::floor(phase);
      const float s = std::sin(kTwoPi * float(phase));
      const float yl = (left[i] + fb * L.last) * s, yr = (right[i] + fb * R.last) * s;
      // Feedback is taken before the mix, so the dry/wet balance doesn't change the loop.
      L.last = yl;
      R.last = yr;
      left[i] += mix * (yl - left[i]);
      right[i] += mix * (yr - right[i]);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      phase += inc;
      phase -= std::floor(phase);
      const float th = kTwoPi * float(phase);
      const float c = std::cos(th), s = std::sin(th);
      const float ul = left[i] + fb * L.last, ur = right[i] + fb * R.last;
      const float al = chain(L.a, kA, ul), bl = chain(L.b, kB, ul);
      const float ar = chain(R.a, kA, ur), br = chain(R.b, kB, ur);
      // Chain A's value from the previous frame is used here, so a_prev must be updated only
      // afterwards.
      const float yl = c * L.a_prev + s * bl;
      const float yr = c * R.a_prev + right_sin * s * br;
      L.a_prev = al;
      R.a_prev = ar;
      L.last = yl;
      R.last = yr;
      left[i] += mix * (yl - left[i]);
      right[i] += mix * (yr - right[i]);
    }
  }
  L.last = common::flush(L.last);
  R.last = common::flush(R.last);
  ch_[0] = L;
  ch_[1] = R;
  phase_ = phase;
}

}  // namespace dsp::ondril::fx
