/*
 * Multiplies each channel by a smoothed gain that follows an LFO. The audio call gets the block's
 * start phase and increment from the clock, picks the loop built for the current shape, and then
 * publishes phase, rate and gains to the tap. The two gains and the clock persist between blocks,
 * so the modulation runs on without a step until a reset or a new preparation clears them.
 */
#include "engine/dsp/modfx/tremolo.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"

namespace dsp::modfx {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

// The LFO shapes at a phase f in [0, 1), each from -1 to +1.
template <int Shape>
inline float wave(float f) {
  if constexpr (Shape == 0) return std::sin(kTwoPi * f - 0.5f * kPi);  // -1 at 0, +1 at 0.5
  // Gives -1 at phase 0, 0 at 0.25 and +1 at 0.5.
  if constexpr (Shape == 1) return 1.0f - 4.0f * std::fabs(f - 0.5f);
  if constexpr (Shape == 2) return f < 0.5f ? 1.0f : -1.0f;
  return 1.0f - 2.0f * f;  // falling saw
}

// Rounding down wraps phases past one cycle: 1.3 gives 0.3, and -0.25 gives 0.75.
inline float frac(float x) { return x - std::floor(x); }

}  // namespace

Tremolo::Tremolo() {
  for (ParamSmoother* s : {&depth_, &phase_, &mix_}) s->coefficient = 0.002f;
}

void Tremolo::clear_state() {
  // Gains restart at 1, the undipped level, and glide from there to the LFO's value.
  gain_l_ = gain_r_ = 1.0f;
  clock_ = Clock{};
  for (ParamSmoother* s : {&depth_, &phase_, &mix_}) s->value = s->target;
}

// The gain coefficient stays as the last `set_params` made it: the plug-in layer hands over the
// map after every preparation, which recomputes it for the new rate.
void Tremolo::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float c = ParamSmoother::coefficient_for(0.015f, sample_rate);
  for (ParamSmoother* s : {&depth_, &phase_, &mix_}) s->coefficient = c;
  traces_.prepare(sample_rate);
  clear_state();
}

void Tremolo::reset() { clear_state(); }

void Tremolo::set_params(const ParamMap& map) {
  rate_hz_ = float(param_or(map, "rate_hz", 4.0));
  sync_ = float(param_or(map, "sync", 0.0));
  const float sh = std::round(float(param_or(map, "shape", 0.0)));
  shape_ = sh >= 0.0f ? (sh <= 3.0f ? int(sh) : 3) : 0;  // not a number -> 0
  depth_.set_target(float(param_or(map, "depth", 0.6)));
  phase_.set_target(float(param_or(map, "phase", 0.0)) / 360.0f);
  mix_.set_target(float(param_or(map, "mix", 1.0)));
  const double ms = param_or(map, "smooth_ms", 2.0);
  // The lower bound also keeps the divisor below from being zero when smooth_ms is 0.
  const double seconds = (ms >= 0.05 ? ms : 0.05) * 0.001;  // not a number -> 0.05 ms
  // One-pole step for this time constant: 2 ms at 48 kHz is 96 samples, giving about 0.0104.
  gain_coef_ = float(1.0 - std::exp(-1.0 / (seconds * double(sr_))));
}

// The shape is a template argument, so the choice is made once per block and not for each sample.
template <int Shape>
void Tremolo::run(float* left, float* right, uint32_t frames, const ClockBlock& cb) {
  const float c = gain_coef_;
  float gl = gain_l_, gr = gain_r_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float phase = phase_.step(), depth = depth_.step(), mix = mix_.step();
    const float phi = float(cb.start + double(i) * cb.inc);
    // Copies of the input, since the input trace still needs them after the buffers are
    // overwritten.
    const float xl = left[i], xr = right[i];
    // Maps the wave from -1..+1 to a gain from 1 - depth to 1: with depth 0.6 the lowest target is
    // 0.4.
    const float tl = 1.0f - depth * (0.5f - 0.5f * wave<Shape>(frac(phi)));
    const float tr = 1.0f - depth * (0.5f - 0.5f * wave<Shape>(frac(phi + phase)));
    gl = common::flush(gl + (tl - gl) * c);
    gr = common::flush(gr + (tr - gr) * c);
    // The dry share keeps its full level, so a lower mix makes the dip shallower: gain 0.4 at mix
    // 0.5 gives 0.7.
    left[i] = xl * ((1.0f - mix) + mix * gl);
    right[i] = xr * ((1.0f - mix) + mix * gr);
    traces_.push(tremolo_trace::kInput, std::max(std::fabs(xl), std::fabs(xr)));
    traces_.push(tremolo_trace::kOutput, std::max(std::fabs(left[i]), std::fabs(right[i])));
  }
  gain_l_ = gl;
  gain_r_ = gr;
}

void Tremolo::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const ClockBlock cb = clock_.block(ctx, frames, sr_, rate_hz_, sync_);
  switch (shape_) {
    case 0: run<0>(left, right, frames, cb); break;
    case 1: run<1>(left, right, frames, cb); break;
    case 2: run<2>(left, right, frames, cb); break;
    // Shape 3, the falling saw; set_params keeps the index within 0 to 3.
    default: run<3>(left, right, frames, cb); break;
  }
  auto& tap = *traces_.tap();
  tap.store(tremolo_meter::kPhase, float(clock_.last_phase));
  tap.store(tremolo_meter::kRate, cb.rate);
  tap.store(tremolo_meter::kGainLeft, gain_l_);
  tap.store(tremolo_meter::kGainRight, gain_r_);
}

}  // namespace dsp::modfx
