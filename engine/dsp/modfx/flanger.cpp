#include "engine/dsp/modfx/flanger.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"
#include "engine/dsp/common/vec_math.h"
#include "engine/dsp/modfx/sweep.h"

namespace dsp::modfx {

namespace {

// read_delay on a line stored twice over (sample j at j and j + len): the same value, read
// without wrapping the index, for 0.5 <= d <= len - 3.
inline float read_mirrored(const float* b, uint32_t len, uint32_t w, float d) {
  const uint32_t di = uint32_t(d);
  const float df = d - float(di);
  const uint32_t i1 = w + len - di;
  return b[i1 - 1] * df + b[i1] * (1.0f - df);
}

// One channel's line over m samples from write index w: each sample written, then read at its
// delay d[i] (and at the dry path's centre while z[i] is above 0), the output mixed in place.
// Without through-zero (every z[i] 0) the mix reduces to in (1 - mix) + mix wet exactly.
template <bool kThroughZero>
void run_line(float* __restrict line, uint32_t len, uint32_t w, float* __restrict x, const float* __restrict d,
              const float* __restrict z, const float* __restrict fb, const float* __restrict mix, float centre,
              float& memory, uint32_t m) {
  float mem = memory;
  for (uint32_t i = 0; i < m; ++i) {
    const float in = x[i];
    const float zi = z[i];
    // The sample is written before the reads: the value written depends only on the previous
    // sample's wet read, and a delay below one sample then reads between this input and the
    // last one rather than the oldest sample in the line.
    const float v = common::flush(in + fb[i] * mem);
    line[w] = v;
    line[w + len] = v;
    const float wet = read_mirrored(line, len, w, d[i]);
    mem = common::flush(wet);
    if constexpr (kThroughZero) {
      const float dry = zi > 0.0f ? (1.0f - zi) * in + zi * read_mirrored(line, len, w, centre) : in;
      x[i] = dry * (1.0f - mix[i]) + (1.0f - 2.0f * zi) * mix[i] * wet;
    } else {
      x[i] = in * (1.0f - mix[i]) + mix[i] * wet;
    }
    w = w + 1 == len ? 0 : w + 1;
  }
  memory = mem;
}

}  // namespace

Flanger::Flanger() {
  for (ParamSmoother* s : {&z_, &delay_, &depth_, &feedback_, &spread_, &mix_}) s->coefficient = 0.002f;
}

void Flanger::clear_state() {
  for (auto& l : line_) std::fill(l.begin(), l.end(), 0.0f);
  write_ = 0;
  memory_.fill(0.0f);
  clock_ = Clock{};
  for (ParamSmoother* s : {&z_, &delay_, &depth_, &feedback_, &spread_, &mix_}) s->value = s->target;
}

void Flanger::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  // 30 ms: the 10 ms through-zero centre plus the 10 ms sweep on either side, with room for the
  // interpolation's second tap.
  len_ = uint32_t(std::floor(0.03 * double(sample_rate))) + 4;
  for (auto& l : line_) l.assign(2 * size_t(len_), 0.0f);
  const float c = ParamSmoother::coefficient_for(0.025f, sample_rate);
  for (ParamSmoother* s : {&z_, &delay_, &depth_, &feedback_, &spread_, &mix_}) s->coefficient = c;
  traces_.prepare(sample_rate);
  clear_state();
}

void Flanger::reset() { clear_state(); }

uint32_t Flanger::latency() const { return through_zero_ ? uint32_t(std::lround(0.01 * double(sr_))) : 0u; }

void Flanger::set_params(const ParamMap& map) {
  rate_hz_ = float(param_or(map, "rate_hz", 0.25));
  sync_ = float(param_or(map, "sync", 0.0));
  through_zero_ = param_or(map, "through_zero", 0.0) > 0.5;
  z_.set_target(through_zero_ ? 1.0f : 0.0f);
  delay_.set_target(float(param_or(map, "delay_ms", 2.5)));
  depth_.set_target(float(param_or(map, "depth", 0.8)));
  feedback_.set_target(float(param_or(map, "feedback", 0.5)));
  spread_.set_target(float(param_or(map, "spread", 0.0)) / 360.0f);
  mix_.set_target(float(param_or(map, "mix", 0.5)));
}

void Flanger::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  if (len_ == 0) return;
  common::ScopedFlushDenormals no_denormals;
  const ClockBlock cb = clock_.block(ctx, frames, sr_, rate_hz_, sync_);
  const float q = float(0.001 * double(sr_));        // samples per ms
  const float centre = float(0.01 * double(sr_));  // 10 ms: the dry path's delay in through-zero mode
  const float longest = float(len_ - 3);
  const uint32_t len = len_;
  float* io[2] = {left, right};
  float* lines[2] = {line_[0].data(), line_[1].data()};
  float d_left = 0.0f, z = z_.value;
  uint32_t w = write_;
  // Per chunk: the smoothers, the through-zero amount and both channels' delays first (the
  // delays vectorised), then the lines sample by sample.
  constexpr uint32_t kChunk = 256;
  float zs[kChunk], delay[kChunk], depth[kChunk], fb[kChunk], spread[kChunk], mix[kChunk], ds[2][kChunk],
      peak_in[kChunk];
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t m = std::min(kChunk, frames - at);
    const bool z_settled = z_.value == z_.target;
    if (z_settled) {
      // At its target a step returns the target itself.
      std::fill_n(zs, m, common::flush(z_.target));
      z_.value = zs[0];
    } else {
      for (uint32_t i = 0; i < m; ++i) {
        // z arrives exactly: once a step no longer moves it (its glide has stalled within
        // rounding, a few 1e-5 short), it takes the target, so the settled mode nulls and delays
        // exactly.
        const float z_was = z_.value;
        float zi = common::flush(z_.step());
        if (zi == z_was) zi = z_.target;
        z_.value = zi;
        zs[i] = zi;
      }
    }
    delay_.steps(delay, m);
    depth_.steps(depth, m);
    feedback_.steps(fb, m);
    spread_.steps(spread, m);
    mix_.steps(mix, m);
    flanger_delays(cb.start, cb.inc, at, spread, delay, depth, zs, q, centre, longest, ds[0], ds[1], m);
    common::abs_max2_each(left + at, right + at, peak_in, m);
    const bool tz = zs[0] != 0.0f || zs[m - 1] != 0.0f || !z_settled;
    for (int k = 0; k < 2; ++k)
      (tz ? run_line<true> : run_line<false>)(lines[k], len, w, io[k] + at, ds[k], zs, fb, mix, centre,
                                              memory_[size_t(k)], m);
    w = (w + m) % len;
    d_left = ds[0][m - 1];
    z = zs[m - 1];
    // The traces take each period's part of the chunk in one step: the same values as a push
    // per sample.
    for (uint32_t i = 0; i < m;) {
      const uint32_t run = std::min(traces_.left_in_period(flanger_trace::kInput), m - i);
      traces_.push_run(flanger_trace::kInput, common::abs_max2(peak_in + i, peak_in + i, run), run);
      traces_.push_run(flanger_trace::kOutput, common::abs_max2(left + at + i, right + at + i, run), run);
      i += run;
    }
  }
  write_ = w;
  auto& tap = *traces_.tap();
  tap.store(flanger_meter::kPhase, float(clock_.last_phase));
  tap.store(flanger_meter::kRate, cb.rate);
  if (frames > 0) tap.store(flanger_meter::kDelay, d_left / q - 10.0f * z);
}

}  // namespace dsp::modfx
