#pragma once
// The reverb's line work over runs of samples, vectorised (Google Highway, dispatched at run
// time): the eight-line feedback network (glides, modulated reads, nested all-passes, damping,
// Householder feedback and LFO phasors), its lines side by side in vector lanes or each over a
// run of samples, the input
// diffusers and fixed-delay reads over a run, and the classic algorithm's eight combs side by
// side. Every line is read and written in the per-sample order with the same arithmetic, and the
// sums across lines stay scalar in that order, so the results are the same bits.
#include <cstdint>

#include "engine/dsp/biquad.h"

namespace dsp::space {

struct NetworkRun {
  static constexpr int kLines = 8;
  static constexpr uint32_t kMaxRun = 128;  // the most samples of one run
  // The lines and the nested all-passes, one after the other: sample k of line j at [len * j + k].
  float* lines = nullptr;
  float* nest = nullptr;
  uint32_t len = 0, w = 0;  // the length of every line and the shared write index
  float hi = 0.0f;          // the longest delay read
  // Per line: live values (advanced), targets, damping stores, phasors (advanced).
  float *len_live, *gain, *pole;
  const float *len_target, *gain_target, *pole_target;
  float *damp, *cos, *sin;
  uint32_t* counter;  // the sample counter whose every 256th step renormalises the phasors
  float c_len = 0.0f, c_coef = 0.0f;
  float excursion = 0.0f;
  float rc = 1.0f, rs = 0.0f, rs_odd = 0.0f;  // the phasor step (the odd lines turn rs_odd)
  bool nested = false;
  float rate = 48000.0f, nest_ms = 0.0f;  // the sample rate and the nested all-passes' time
  // Per sample: the diffused inputs of the even (left) and odd (right) lines, the modulation
  // depth and the size factor.
  const float *in_l, *in_r, *depth, *size;
  // Where `cut` is set, the stages after the tail sums run inside the network, each block of
  // samples as soon as its sums are made (so that the sections' recursion overlaps the next
  // block's work): the tail against the reflections el, er by the early values (as tail_mix),
  // then the low-cut sections cut[0] (left) and cut[1] (right).
  Biquad* cut = nullptr;
  const float *el = nullptr, *er = nullptr, *early = nullptr;
  float early_level = 0.0f, out_gain = 1.0f;
};

// Runs m samples (at most kMaxRun); writes the two tail sums (before the output gain) to tl and tr,
// or what the stages after them make of them where `cut` is set.
void run_network(NetworkRun& r, float* tl, float* tr, uint32_t m);

// One all-pass diffuser (coefficient g) over n samples (at most kMaxRun) at a fixed delay d, held
// in the line's range, whose whole part is at least n: reads r d behind write index w of line b
// (length len), writes p + g r and leaves r - g (p + g r) in p. The same steps as sample by
// sample.
void diffuse(float* b, uint32_t len, uint32_t w, float d, float g, float* p, uint32_t n);

// The four diffusers of both channels in turn, as diffuse: stage s of channel c on lines[4 c + s]
// at delay d[4 c + s] (each whole part at least n) over p0 (left) and p1 (right).
void diffuse_chain(float* const* lines, uint32_t len, uint32_t w, const float* d, float g, float* p0, float* p1,
                   uint32_t n);

// The reads of line b (length len) at a fixed delay d, held in the line's range, over n samples
// (at most kMaxRun) from write index w, into out: read_delay's values, in vectors.
void read_still(const float* b, uint32_t len, uint32_t w, float d, float* out, uint32_t n);

// The classic algorithm's sixteen feedback combs with damping stores (Comb::tick, the left
// channel's eight then the right's) over n samples (at most kMaxRun) of input z, each comb at
// least n long: line j of length len[j] at position pos[j] with store store[j] (both advanced);
// sum_l[i] and sum_r[i] are the sums of each channel's eight outputs at sample i, added in comb
// order.
void run_combs(float* const* lines, const uint32_t* len, uint32_t* pos, float* store, const float* z, float damp,
               float room, float* sum_l, float* sum_r, uint32_t n);

// The stateless output stages of a chunk of n samples, in vectors, with the arithmetic of the
// sample-by-sample evaluation:
// the width: each side keeps (1 + w) / 2 of itself and takes (1 - w) / 2 of the other, times scale;
void width_mix(float* tl, float* tr, const float* width, float scale, uint32_t n);
// the wet at gain g (flushed below 1e-20) mixed into the dry by mix, the input and wet peaks into
// pk and wp.
void wet_mix(float* xl, float* xr, const float* tl, const float* tr, const float* mix, float g, float* pk, float* wp,
             uint32_t n);

// The classic all-passes of one channel in turn (Ap::tick) over n samples of acc, in place: line q
// of length len[q] (at least n) at position pos[q] (advanced).
void allpass_chain(float* const* lines, const uint32_t* len, uint32_t* pos, size_t count, float* acc, uint32_t n);

}  // namespace dsp::space
