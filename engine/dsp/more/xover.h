#pragma once
// One crossover point for one channel: a fourth-order Linkwitz-Riley pair made of two cascaded
// Butterworth low-pass sections and two cascaded Butterworth high-pass sections. The low and high
// outputs sum to an all-pass response, so bands split here and summed again keep a flat
// magnitude. This is the family's one LR4 crossover: every device that splits bands uses it.
#include "engine/dsp/biquad.h"

namespace dsp::more {

struct Xover {
  // In this order: low-pass 1, low-pass 2, high-pass 1, high-pass 2. The two low-pass sections
  // always carry the same coefficients, and so do the two high-pass sections.
  Biquad lp1, lp2, hp1, hp2;

  // Designs all four sections for a crossover at `freq_hz` (raised to 10 Hz, then lowered to
  // 0.49 x rate); the states are kept, so a moving crossover does not click.
  void set(float sample_rate, float freq_hz);

  // The band below and the band above the crossover point.
  inline void split(float x, float& low, float& high) {
    low = lp2.tick(lp1.tick(x));
    high = hp2.tick(hp1.tick(x));
  }
  // The second-order all-pass with the sections' own poles: the phase turn of the crossover (its
  // bands' sum) in one section, for a band that must keep in phase with the bands split here.
  Biquad allpass_section() const {
    Biquad ap;
    ap.b0 = lp1.a2;
    ap.b1 = lp1.a1;
    ap.b2 = 1.0f;
    ap.a1 = lp1.a1;
    ap.a2 = lp1.a2;
    return ap;
  }
  // The sum of both bands: the all-pass response that gives another band the same phase turn.
  inline float allpass(float x) {
    float low, high;
    split(x, low, high);
    return low + high;
  }
  void clear() {
    lp1.clear();
    lp2.clear();
    hp1.clear();
    hp2.clear();
  }
};

}  // namespace dsp::more
