#pragma once
// The Zorvik oscillator: a mix of triangle, saw and pulse with band-limited corners. Steps (the
// saw's reset, the pulse's two edges, a hard-sync jump) get a quadratic residual, the triangle's
// corners a cubic one, each spread over one increment either side of the discontinuity, which
// keeps aliases some 70 dB down at the oversampled rate.
#include <cstdint>

namespace dsp::zorvik::osc {

// The mix of one oscillator.
struct Shape {
  float tri = 0.0f;
  float saw = 0.0f;
  float pulse = 0.0f;
  float width = 0.5f;  // pulse width, 0..1
};

// The mix of a wave index (0 triangle, 1 sharktooth, 2 saw, 3 square, 4 wide_pulse,
// 5 narrow_pulse, 6 variable) at a shape value 0..1 and a pulse-width offset.
Shape shape_of(int wave, float shape, float pwm);

// One oscillator's band-limiting state. The voice advances the phase and raises `sync_pending`
// (with `jump` and `frac`) on the sample of a hard-sync reset; `value` only reads.
struct Osc {
  bool sync_pending = false;
  float jump = 0.0f;   // size of the hard-sync discontinuity
  float frac = 0.0f;   // fraction of a sample elapsed since the sync instant
  float phase = 0.0f;  // 0 <= phase < 1

  // The band-limited value at the present phase for an increment `inc` in cycles per sample.
  float value(const Shape& s, float inc) const;
};

namespace detail {

// The quadratic step residual around a step at phase 0 (== 1).
inline float step_residual(float x, float dt) {
  if (x < dt) {
    const float t = 1.0f - x / dt;
    return -0.5f * t * t;
  }
  if (x > 1.0f - dt) {
    const float t = 1.0f + (x - 1.0f) / dt;
    return 0.5f * t * t;
  }
  return 0.0f;
}

// The cubic ramp residual around a corner at phase 0 (== 1).
inline float ramp_residual(float x, float dt) {
  float t;
  if (x < dt)
    t = 1.0f - x / dt;
  else if (x > 1.0f - dt)
    t = 1.0f + (x - 1.0f) / dt;
  else
    return 0.0f;
  return t * t * t * (1.0f / 6.0f);
}

inline float wrap1(float x) { return x >= 1.0f ? x - 1.0f : x; }

}  // namespace detail

inline float Osc::value(const Shape& s, float inc) const {
  using detail::ramp_residual;
  using detail::step_residual;
  const float p = phase, dt = inc;
  float out = 0.0f;
  if (s.saw > 0.0f) out += s.saw * ((2.0f * p - 1.0f) - 2.0f * step_residual(p, dt));
  if (s.pulse > 0.0f) {
    // A pulse narrower than one increment would put both edges in one residual: widen it.
    const float e = dt < 0.49f ? dt : 0.49f;
    const float w = s.width < e ? e : (s.width > 1.0f - e ? 1.0f - e : s.width);
    const float naive = p < w ? 1.0f : -1.0f;
    out += s.pulse * (naive + 2.0f * step_residual(p, dt) - 2.0f * step_residual(detail::wrap1(p + 1.0f - w), dt) -
                      (2.0f * w - 1.0f));
  }
  if (s.tri > 0.0f) {
    const float a = p - 0.5f;
    out += s.tri * ((1.0f - 4.0f * (a < 0.0f ? -a : a)) +
                    8.0f * dt * (ramp_residual(p, dt) - ramp_residual(detail::wrap1(p + 0.5f), dt)));
  }
  if (sync_pending) {
    const float r = 1.0f - frac > 0.0f ? 1.0f - frac : 0.0f;
    out += r * r * (-0.5f * jump);
  }
  return out;
}

}  // namespace dsp::zorvik::osc
