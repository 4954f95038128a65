#pragma once
// The EQ's settled bands as one chain of state-variable sections, run over a whole block for
// both channels at once. Each stage is one section with a coefficient set per channel (a channel
// the band leaves alone gets the identity section, which passes its input through exactly).
// The stages run as a wavefront: the vector unit holds up to four stages for both channels, and
// at step t stage s works on sample t - s, so that every stage of a step is independent of the
// others and the sections' recursions overlap instead of waiting on each other.
#include <cstddef>
#include <cstdint>

#include "engine/dsp/eq/band.h"

namespace dsp::eq {

// Coefficients and states of up to kMaxStages stages, one lane per stage and channel: entry
// 2 s + c belongs to stage s, channel c (0 = a, 1 = b). Each section runs the update of
// `SvfSection::tick` with fused multiply-adds where the vector unit has them.
//
// A short chain (one or two vectors of stages) is bound by how long one step waits on the last,
// not by the number of operations; it runs the same update in state-space form instead, its
// products collected by s1, s2 and x:
//   s1' = p11 s1 + p12 s2 + q1 x,   s2' = p21 s1 + p22 s2 + q2 x,   y = r1 s1 + r2 s2 + d x,
// where the output waits on its input for one multiply-add only.
//
// A long chain (at least kScaledStages stages) is bound by the number of operations instead. It
// runs each section one sample per step on its states scaled by the section's own coefficients,
// q1 = a1 s1 and q2 = a2 s2, where the update takes four operations (the two-sample form seven
// and a half per sample, `SvfSection::tick` seven):
//   bp = a2 x + (q1 - q2),   q1' = 2 a1 bp - q1,   q2' = q2 + 2 a3 bp,
// and the output one more for a bell, three for any section (g = a2 / a1, as lp = s2 + g bp):
//   y = x + m1 bp,   y = m0 x + (m1 + g m2) bp + (m2 / a2) q2.
// The scaling only moves where the states round: each section keeps its two integrators, and
// with them its low sensitivity to rounding at low frequencies (a form that summed the states
// before the coefficients would hold the poles' frequency in a coefficient near 2). Such a chain
// keeps its states scaled between blocks; `svf_s1` and `svf_s2` give them as `SvfSection::tick`
// keeps them.
struct Chain {
  static constexpr int kMaxStages = kBands * kMaxSections + 4;
  static constexpr int kLanes = 2 * kMaxStages;
  alignas(64) double a1[kLanes], a2[kLanes], a3[kLanes], m0[kLanes], m1[kLanes], m2[kLanes];
  alignas(64) double p11[kLanes], p12[kLanes], q1[kLanes], p21[kLanes], p22[kLanes], q2[kLanes];
  alignas(64) double r1[kLanes], r2[kLanes], d[kLanes];
  // Two steps of the state-space update at once, on the states before them:
  //   s'' = P^2 s + P q x0 + q x1,  y0 = r s + d x0,  y1 = r P s + r q x0 + d x1,
  // by row: P^2 (11 12 21 22), P q (1 2), q (1 2), r (1 2), d, r P (1 2), r q.
  alignas(64) double pair[14][kLanes];
  // The scaled form: 2 a1, 2 a3, m1 + g m2 and m2 / a2 (0 where m2 is); what turns the states
  // back into those of `SvfSection::tick`: 1 / a1 and 1 / a2 (0 for the identity's a2 = 0,
  // whose states stay 0), or 1 for a chain that is not scaled.
  alignas(64) double c1[kLanes], c3[kLanes], e1[kLanes], f2[kLanes];
  alignas(64) double to_svf1[kLanes], to_svf2[kLanes];
  alignas(64) double s1[kLanes], s2[kLanes];
  int stages = 0;
  static constexpr int kScaledStages = 12;
  bool scaled = false;  // the states are q1, q2 (see above)
  bool bells = false;   // every stage a bell or the identity: m0 = 1, m2 = 0
  // The blocks the scaled form runs over at once, and two streams of both channels' samples
  // interleaved (a0 b0 a1 b1 ...), with room before them for the vector loads of the first steps
  // and after them for the steps that run past the block.
  static constexpr int kMaxFrames = 1024;
  static constexpr int kLead = 8;
  static constexpr int kStream = kLead + 2 * (kMaxFrames + kMaxStages + 8);
  alignas(64) double stream[2][kStream] = {};

  void clear() { stages = 0, scaled = false; }
  // Appends one stage: section `sa` on channel a and `sb` on channel b (null: identity), with
  // their states.
  void add(const SvfSection* sa, const SvfSection* sb, const double* state_a, const double* state_b);
  // Pads the chain to a multiple of four stages with identity stages (which pass their input
  // through exactly), so that whole vectors of up to eight lanes hold them; a long chain then
  // takes the scaled form.
  void pad();
  // The states of lane j as `SvfSection::tick` keeps them.
  double svf_s1(size_t j) const { return to_svf1[j] * s1[j]; }
  double svf_s2(size_t j) const { return to_svf2[j] * s2[j]; }
  // Sets to 0 every state whose `SvfSection` value is below `tiny`.
  void flush(double tiny);
  // Runs a[0..n) and b[0..n) through every stage in place.
  void run(double* a, double* b, size_t n);
  // The same over a[0..n) and b[0..n) in single precision, each result times gain before it is
  // rounded back: float(gain * y).
  void run(float* a, float* b, size_t n, double gain);
};

}  // namespace dsp::eq
