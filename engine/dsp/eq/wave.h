#pragma once
// The EQ's band sections in series over one 16-frame sub-block each, all at once: a wavefront over
// the sections by sub-block. At step T the section in slot s works on sub-block T - s, whose input
// the slot before it made at step T - 1, so that within a step no slot waits on another and the
// vector unit runs the slots side by side, one per lane. Each slot is one section (second-order,
// or the one-pole first section of an odd-slope cut) on both channels and, for a dynamic band,
// its level detector on both channels with the detector envelope, the section's and detector's
// coefficients fixed over the slot's sub-block.
#include <cstddef>

#include "engine/dsp/eq/band.h"

namespace dsp::eq {

struct Wave {
  static constexpr int kFrames = 16;
  // One slot per section in use; a frame row holds the input of every slot and the output of
  // the last (the input of slot s is the output of slot s - 1, slot 0 takes the block's input),
  // padded for whole vectors.
  static constexpr int kMaxSlots = kBands * kMaxSections;
  static constexpr int kSlots = kMaxSlots + 8;

  // Frames [buffer][channel][frame][slot]; the steps alternate between the two buffers.
  alignas(64) double io[2][2][kFrames][kSlots] = {};
  // Per slot: the section's and the detector's coefficients (a detector of zeros for a static
  // band), whether the band works on channel a and on b (1 or 0), whether the slot takes its
  // input from left and right to mid and side (a = (l + r) / 2, b = (l - r) / 2) and its
  // output back (l = a + b, r = a - b), the envelope's fall.
  alignas(64) double sec[6][kSlots] = {};  // a1 a2 a3 m0 m1 m2
  alignas(64) double det[6][kSlots] = {};
  alignas(64) double use_a[kSlots] = {}, use_b[kSlots] = {};
  alignas(64) double ms_in[kSlots] = {}, ms_out[kSlots] = {};
  alignas(64) double one_pole[kSlots] = {};  // 1: a one-pole section, its G in sec[0]
  alignas(64) double fall[kSlots] = {};
  // Per slot: section states s1, s2 of channel a and b, then the detector's, and the envelope.
  alignas(64) double st[8][kSlots] = {};
  alignas(64) double env[kSlots] = {};

  // Per slot, for a dynamic band (bell, shelf or tilt) whose configuration and design stay over
  // the block (`dynamic` 1, else 0): what its dynamics read and keep, as `Eq::dynamics` and the
  // band design use them.
  alignas(64) double dynamic[kSlots] = {};
  alignas(64) double type[kSlots] = {};  // `BandType` index
  alignas(64) double thresh[kSlots] = {}, range[kSlots] = {};
  // The envelope from which on the knee and the range hold the target at the range whatever the
  // level (a 0.01 dB margin above, so that no rounding of the level could say otherwise).
  alignas(64) double full[kSlots] = {};
  alignas(64) double release[kSlots] = {};  // the release in ms before the usage stretches it
  alignas(64) double attack[kSlots] = {};   // the attack factor over a sub-block
  alignas(64) double dyn_gain[kSlots] = {}, usage[kSlots] = {};
  alignas(64) double base_gain[kSlots] = {};  // the scaled gain without the dynamics
  alignas(64) double designed_gain[kSlots] = {};
  alignas(64) double q[kSlots] = {}, g0[kSlots] = {};  // clamped Q, `warped_cutoff`
  alignas(64) double g[kSlots] = {}, k[kSlots] = {};   // the section's g and k

  // The dynamics of the dynamic slots among [lo, hi) for their next sub-block, and their
  // sections designed again where the gain moved: the envelope's level against the threshold
  // through the soft knee, the attack or release toward the target, the usage, then g, k, m0,
  // m1, m2, a1, a2, a3 of the band at that gain. `c1` is the 1 s smoothing factor over a
  // sub-block. `bells`: every such slot is a bell (whose g, m0 and m2 stay).
  void dynamics(int lo, int hi, double sample_rate, double c1, bool bells);

  // The last designs of each band of several sections, by step modulo kMaxSections: its
  // section i works at step T on the sub-block its first section took at step T - i.
  SvfSection designs[kBands][kMaxSections][kMaxSections] = {};

  // Sets slot s from a section and (for a dynamic band) its detector.
  void set(int s, const SvfSection& section, const SvfSection* detector, double fall_factor) {
    const SvfSection* src[2] = {&section, detector};
    double (*dst[2])[kSlots] = {sec, det};
    one_pole[s] = section.one_pole ? 1.0 : 0.0;
    for (int k = 0; k < 2; ++k) {
      const SvfSection* x = src[k];
      if (k == 0 && section.one_pole) {
        const double values[6] = {section.k, 0.0, 0.0, section.m0, 0.0, section.m2};
        for (int q = 0; q < 6; ++q) sec[q][s] = values[q];
        continue;
      }
      dst[k][0][s] = x ? x->a1 : 0.0;
      dst[k][1][s] = x ? x->a2 : 0.0;
      dst[k][2][s] = x ? x->a3 : 0.0;
      dst[k][3][s] = x ? x->m0 : 0.0;
      dst[k][4][s] = x ? x->m1 : 0.0;
      dst[k][5][s] = x ? x->m2 : 0.0;
    }
    fall[s] = detector ? fall_factor : 0.0;
  }

  // One step: slots [lo, hi) take their sub-block from io[from] (slot s reads slot s) and leave
  // it in io[1 - from] (slot s writes slot s + 1). States and envelopes of other slots stay.
  // Every sample of the step's frames is finite. States and envelopes below 1e-30 become 0
  // after the sub-block. `bells`: every section of these slots has m0 = 1 and m2 = 0 and every
  // detector m0 = m2 = 0; `stereo`: every slot works on both channels; `ms`: some slot has
  // `ms_in` or `ms_out`; `one`: some slot is a one-pole section.
  void step(int from, int lo, int hi, bool bells, bool stereo, bool ms, bool one);
};

}  // namespace dsp::eq
