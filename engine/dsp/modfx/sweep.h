#pragma once
// The phaser's and flanger's per-sample work for a run of samples at once, vectorised (Google
// Highway, dispatched at run time): the phaser's sweep from each sample's LFO phase to its
// all-pass coefficient and its all-pass chain of both channels side by side in one vector; the
// flanger's swept delays.
#include <cstddef>
#include <cstdint>

namespace dsp::modfx {

inline constexpr int kPhaserStages = 12;

// For i < n: f[i] = clamp(centre[i] x 2^(sin(2 pi frac(ph[i]) - pi/2) x depth[i] x 2.5), 20, f_hi)
// and a[i] = (t - 1) / (t + 1) with t = tan(pi f[i] / sr), with Highway's float curves (within a
// few float steps of the library's).
void phaser_sweep(const float* ph, const float* depth, const float* centre, float sr, float f_hi, float* f, float* a,
                  size_t n);

// The all-pass chain's state: each stage's last input x and output y, and the feedback memory,
// left and right side by side.
struct PhaserChainState {
  float x[kPhaserStages][2] = {};
  float y[kPhaserStages][2] = {};
  float memory[2] = {};
};

// Runs all twelve stages over m frames of io, interleaved left/right, with the interleaved
// coefficients a, so that every stage's state stays current wherever the tap is; the output is
// tap n crossfaded from tap np by the weight `fade`, which falls by fade_step a sample. Each stage
// computes y = a x + (x1 - a y1) with the multiply-adds fused where the target has them, so that
// only one multiply-add per stage up to the tap lies on the path from one sample's output to the
// next one's input; values below 1e-20 in magnitude are stored in the state as 0.
void phaser_chain(PhaserChainState& st, float* io, const float* a, const float* fb, const float* mix, float& fade,
                  float fade_step, int n, int np, uint32_t m);

// phis[i] = float(start + double(at + i) inc) for i < m: each sample's LFO phase of a block whose
// LFO starts at phase `start` and turns `inc` a sample, the same floats as that expression.
void lfo_phases(double start, double inc, uint32_t at, float* phis, uint32_t m);

// The flanger's delays in samples for frames [at, at + m) of a block whose LFO starts at phase
// `start` and turns `inc` a sample: d0 for the left channel, d1 for the right (its phase
// spread[i] ahead); the same float steps as written in the flanger, so the same values. m is at
// most 256.
void flanger_delays(double start, double inc, uint32_t at, const float* spread, const float* delay, const float* depth,
                    const float* z, float q, float centre, float longest, float* d0, float* d1, uint32_t m);

}  // namespace dsp::modfx
