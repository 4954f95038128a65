#pragma once
// One channel of a rig: the per-sample chain that turns a DI sample into the amp and cabinet
// sound. Input trim, tight high-pass, push peak; with a voicing that has gain stages, the
// parametric amp (a clean low path beside four-times oversampled stages with interstage
// coupling, sag and an output clip, then a DC blocker); the NAM network when the channel holds
// one (or else the learned model, alone or as a correction on top of the amp); the four-filter
// tone stack; the cabinet FIR blended with the dry signal; output gain.
//
//   kavori::rig::Chan ch(48000.0f);
//   ch.configure(params, rig.voicing_record(), rig.instrument);   // once per block
//   float y = ch.tick(params, rig.voicing_record(), x);           // once per sample
//
// tick, clear and copy_state allocate nothing. The owner flushes the biquad states after each
// block (`flush_biquads`).
#include <array>
#include <optional>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/kavori/instrument.h"
#include "engine/kavori/nam/net.h"
#include "engine/kavori/neural/infer/rt.h"
#include "engine/kavori/rig/chan_params.h"
#include "engine/kavori/rig/fir.h"
#include "engine/kavori/voicing.h"

namespace kavori::rig {

struct Chan {
  std::optional<neural::infer::Rt> learned;
  Fir fir;
  std::optional<nam::Net> net;

  // The settings and instrument of the last design; stale until the first.
  ChanParams cached{};
  Instrument cached_instrument;
  bool stale = true;

  float rate = 48000.0f;
  dsp::color::Oversampler os;
  std::array<float, 4> coupling{};  // high-pass and low-pass state after stage 1, then stage 2
  dsp::Biquad bass, mid, treble, presence, tight, push, clean;
  float sag_env = 0.0f;
  float dc_in = 0.0f, dc_out = 0.0f;

  std::array<float, 3> stage_gain{1.0f, 1.0f, 1.0f};
  std::array<float, 3> stage_rest{};  // each stage's shape at its bias, taken off its output
  float hp_coef = 0.0f, lp_coef = 0.0f;
  float attack = 0.0f, release = 0.0f;

  float drive_peak = 0.0f;  // largest driven input of the block in progress
  float last_sag = 1.0f;    // the sag gain of the latest sample

  explicit Chan(float sample_rate);

  // Designs filters and stage constants; nothing when the settings and instrument equal the
  // cache and it is not stale. Changing the voicing needs `stale` set by the caller.
  void configure(const ChanParams& p, const Voicing& v, Instrument instrument);
  float tick(const ChanParams& p, const Voicing& v, float x) noexcept;
  // `tick` up to the cabinet: the tone stack's output, which the caller then runs through `fir`,
  // blends by `cab_blend` and scales by `out_gain` (a block at a time through `Fir::run_block`).
  float amp_tick(const ChanParams& p, const Voicing& v, float x) noexcept;
  // `amp_tick` for x[0 .. n) with a per-frame input gain (in place of p.in_gain) into out, a run
  // of up to kRun frames at a time stage by stage over all its sub-samples: the same floats.
  static constexpr uint32_t kRun = 128;
  void amp_run(const ChanParams& p, const Voicing& v, const float* x, const float* in_gain, uint32_t n,
               float* out) noexcept;
  // `amp_run` for a stereo pair of channels of the same shape in one pass, the same floats as
  // running each: the recursions of the two channels side by side.
  static void amp_run2(Chan& a, Chan& b, const ChanParams& p, const Voicing& v, const float* xa, const float* xb,
                       const float* in_gain, uint32_t n, float* out_a, float* out_b) noexcept;

  // The network or learned model and the tone stack after the amp, for one sample.
  float after_amp(const ChanParams& p, float u_in, float amp) noexcept;

  // Running state to zero, the network back to its warmed snapshot.
  void clear() noexcept;
  // The running state of another channel of the same shape; coefficients and kernels stay.
  void copy_state(const Chan& other) noexcept;
  // Biquad states below 1e-20 in magnitude to 0.
  void flush_biquads() noexcept;
};

}  // namespace kavori::rig
