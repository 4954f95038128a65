/*
 * Sweeps a chain of all-pass stages over a stereo block in place. Parameter changes only set
 * smoother targets, the rate, the sync and the tap; the audio call then works in chunks of up to
 * 256 frames, going from smoothed values and LFO phases to coefficients, through the chain and
 * back to separate channels. The chain state, the clock and the crossfade weight carry over from
 * block to block until a reset or a new preparation clears them.
 */
#include "engine/dsp/modfx/phaser.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/modfx/sweep.h"

namespace dsp::modfx {

Phaser::Phaser() {
  for (ParamSmoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->coefficient = 0.002f;
}

// Keeps the parameters but drops the signal history: smoothers jump to their targets and a running
// tap crossfade ends at once on the current tap.
void Phaser::clear_state() {
  chain_ = PhaserChainState{};
  fade_ = 0.0f;
  clock_ = Clock{};
  for (ParamSmoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->value = s->target;
}

void Phaser::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float c = ParamSmoother::coefficient_for(0.02f, sample_rate);
  for (ParamSmoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->coefficient = c;
  traces_.prepare(sample_rate);
  clear_state();
}

void Phaser::reset() { clear_state(); }

void Phaser::set_params(const ParamMap& map) {
  const float st = std::round(float(param_or(map, "stages", 6.0)));
  // The result stays within 2 to 12, so the tap index taken from it fits the chain; a value that
  // is not a number fails the first test and gives 2.
  const int n = st >= 2.0f ? (st <= 12.0f ? int(st) : 12) : 2;
  // Only a real change starts a crossfade, so handing over the same map again leaves a running one
  // alone.
  if (n != stages_) {
    prev_stages_ = stages_;
    stages_ = n;
    fade_ = 1.0f;
  }
  rate_hz_ = float(param_or(map, "rate_hz", 0.4));
  sync_ = float(param_or(map, "sync", 0.0));
  depth_.set_target(float(param_or(map, "depth", 0.7)));
  feedback_.set_target(float(param_or(map, "feedback", 0.3)));
  center_.set_target(float(param_or(map, "center_hz", 800.0)));
  // Degrees become cycles, the unit of the LFO phase: 90 gives 0.25.
  spread_.set_target(float(param_or(map, "spread", 90.0)) / 360.0f);
  mix_.set_target(float(param_or(map, "mix", 0.5)));
}

void Phaser::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const float sr = sr_;
  const ClockBlock cb = clock_.block(ctx, frames, sr, rate_hz_, sync_);
  const float fade_step = 1.0f / (0.01f * sr);
  // Stays below half the sample rate, where the tangent behind the coefficient would blow up; at
  // 48 kHz the limit is 21600 Hz.
  const float f_hi = 0.45f * sr;
  // Taps count from zero: 6 stages read the output of stage 5.
  const int n = stages_ - 1, np = prev_stages_ - 1;
  float f_left = 0.0f;
  // Left and right side by side, sample by sample.
  constexpr uint32_t kChunk = 256;
  float fb[kChunk], mix[kChunk], depth[2 * kChunk], centre[2 * kChunk], ph[2 * kChunk], f[2 * kChunk],
      a[2 * kChunk], io[2 * kChunk], peak_in[kChunk], phis[kChunk], depth1[kChunk], centre1[kChunk],
      spread1[kChunk];
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t m = std::min(kChunk, frames - at);
    float* l = left + at;
    float* r = right + at;
    // The smoothers one after another (each step depends only on its own last value), each into
    // a straight run (a settled one fills it at once); then both channels side by side, the right
    // channel's phase spread ahead.
    depth_.steps(depth1, m);
    feedback_.steps(fb, m);
    center_.steps(centre1, m);
    spread_.steps(spread1, m);
    mix_.steps(mix, m);
    // Phases are computed from the block's start plus the offset, not accumulated, so chunk
    // borders leave no seam.
    lfo_phases(cb.start, cb.inc, at, phis, m);
    for (uint32_t i = 0; i < m; ++i) {
      const float phi = phis[i];
      depth[2 * i] = depth[2 * i + 1] = depth1[i];
      centre[2 * i] = centre[2 * i + 1] = centre1[i];
      ph[2 * i + 1] = phi + spread1[i];
      ph[2 * i] = phi;
      io[2 * i] = l[i];
      io[2 * i + 1] = r[i];
    }
    // Must come before the output is copied back, which overwrites the input in l and r.
    common::abs_max2_each(l, r, peak_in, m);
    phaser_sweep(ph, depth, centre, sr, f_hi, f, a, 2 * m);
    // The left value of the chunk's last frame; the last chunk's value is the one the meter gets.
    f_left = f[2 * (m - 1)];
    phaser_chain(chain_, io, a, fb, mix, fade_, fade_step, n, np, m);
    for (uint32_t i = 0; i < m; ++i) {
      l[i] = io[2 * i];
      r[i] = io[2 * i + 1];
    }
    // The traces take each period's part of the chunk in one step: the same values as a push
    // per sample.
    for (uint32_t i = 0; i < m;) {
      // Both traces get runs of equal length, so the input's remaining count serves for the output
      // too.
      const uint32_t run = std::min(traces_.left_in_period(phaser_trace::kInput), m - i);
      traces_.push_run(phaser_trace::kInput, common::abs_max2(peak_in + i, peak_in + i, run), run);
      traces_.push_run(phaser_trace::kOutput, common::abs_max2(l + i, r + i, run), run);
      i += run;
    }
  }
  auto& tap = *traces_.tap();
  tap.store(phaser_meter::kPhase, float(clock_.last_phase));
  tap.store(phaser_meter::kRate, cb.rate);
  // An empty block has no sweep value, so the meter keeps its former one.
  if (frames > 0) tap.store(phaser_meter::kSweep, f_left);
}

}  // namespace dsp::modfx
