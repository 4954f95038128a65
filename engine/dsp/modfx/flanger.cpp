#include "engine/dsp/modfx/flanger.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/delay_read.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"

namespace dsp::modfx {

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
  for (auto& l : line_) l.assign(len_, 0.0f);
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
  for (uint32_t i = 0; i < frames; ++i) {
    // z arrives exactly: once a step no longer moves it (its glide has stalled within rounding,
    // a few 1e-5 short), it takes the target, so the settled mode nulls and delays exactly.
    const float z_was = z_.value;
    z = common::flush(z_.step());
    if (z == z_was) z = z_.target;
    z_.value = z;
    const float delay = delay_.step(), depth = depth_.step(), fb = feedback_.step(), spread = spread_.step(),
                mix = mix_.step();
    const float phi = float(cb.start + double(i) * cb.inc);
    const float xl = left[i], xr = right[i];
    for (int k = 0; k < 2; ++k) {
      const float ph = phi + float(k) * spread;
      const float tri = 1.0f - 4.0f * std::fabs(ph - std::floor(ph) - 0.5f);
      const float normal = std::max(delay * (1.0f - depth * (0.5f + 0.5f * tri)), 0.02f) * q;
      const float tz = centre + delay * depth * tri * q;
      const float raw = (1.0f - z) * normal + z * tz;
      const float d = raw >= 0.5f ? (raw <= longest ? raw : longest) : 0.5f;  // not a number -> 0.5
      if (k == 0) d_left = d;
      float* line = lines[k];
      const float in = io[k][i];
      // The sample is written before the reads: the value written depends only on the previous
      // sample's wet read, and a delay below one sample then reads between this input and the
      // last one rather than the oldest sample in the line.
      line[w] = common::flush(in + fb * memory_[size_t(k)]);
      const float dry = z > 0.0f ? (1.0f - z) * in + z * common::read_delay(line, len, w, centre) : in;
      const float wet = common::read_delay(line, len, w, d);
      memory_[size_t(k)] = common::flush(wet);
      io[k][i] = dry * (1.0f - mix) + (1.0f - 2.0f * z) * mix * wet;
    }
    w = w + 1 == len ? 0 : w + 1;
    traces_.push(0, std::max(std::fabs(xl), std::fabs(xr)));
    traces_.push(1, std::max(std::fabs(left[i]), std::fabs(right[i])));
  }
  write_ = w;
  auto& tap = *traces_.tap();
  tap.store(flanger_meter::kPhase, float(clock_.last_phase));
  tap.store(flanger_meter::kRate, cb.rate);
  if (frames > 0) tap.store(flanger_meter::kDelay, d_left / q - 10.0f * z);
}

}  // namespace dsp::modfx
