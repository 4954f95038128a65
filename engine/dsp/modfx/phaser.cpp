#include "engine/dsp/modfx/phaser.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/flush.h"

namespace dsp::modfx {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;

}  // namespace

Phaser::Phaser() {
  for (ParamSmoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->coefficient = 0.002f;
}

void Phaser::clear_state() {
  for (auto& ch : st_) ch.fill(Stage{});
  memory_.fill(0.0f);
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
  const int n = st >= 2.0f ? (st <= 12.0f ? int(st) : 12) : 2;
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
  spread_.set_target(float(param_or(map, "spread", 90.0)) / 360.0f);
  mix_.set_target(float(param_or(map, "mix", 0.5)));
}

void Phaser::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const float sr = sr_;
  const ClockBlock cb = clock_.block(ctx, frames, sr, rate_hz_, sync_);
  const float fade_step = 1.0f / (0.01f * sr);
  const float f_hi = 0.45f * sr;
  const int n = stages_ - 1, np = prev_stages_ - 1;
  float f_left = 0.0f;
  float* io[2] = {left, right};
  for (uint32_t i = 0; i < frames; ++i) {
    const float depth = depth_.step(), fb = feedback_.step(), center = center_.step(), spread = spread_.step(),
                mix = mix_.step();
    const float c = fade_;
    fade_ = std::max(fade_ - fade_step, 0.0f);
    const float phi = float(cb.start + double(i) * cb.inc);
    const float xl = left[i], xr = right[i];
    for (int k = 0; k < 2; ++k) {
      const float ph = phi + float(k) * spread;
      const float lfo = std::sin(kTwoPi * (ph - std::floor(ph)) - 0.5f * kPi);
      const float f = std::clamp(center * std::exp2(lfo * depth * 2.5f), 20.0f, f_hi);
      if (k == 0) f_left = f;
      const float t = std::tan(kPi * f / sr);
      const float a = (t - 1.0f) / (t + 1.0f);
      const float in = io[k][i];
      float x = in + memory_[size_t(k)] * fb;
      float taps[kStages];
      auto& ch = st_[size_t(k)];
      for (int s = 0; s < kStages; ++s) {
        Stage& g = ch[size_t(s)];
        const float y = a * x + g.x - a * g.y;
        g.x = common::flush(x);
        g.y = common::flush(y);
        taps[s] = y;
        x = y;
      }
      const float out = taps[n] * (1.0f - c) + taps[np] * c;
      memory_[size_t(k)] = common::flush(out);
      io[k][i] = in * (1.0f - mix) + mix * out;
    }
    traces_.push(0, std::max(std::fabs(xl), std::fabs(xr)));
    traces_.push(1, std::max(std::fabs(left[i]), std::fabs(right[i])));
  }
  auto& tap = *traces_.tap();
  tap.store(phaser_meter::kPhase, float(clock_.last_phase));
  tap.store(phaser_meter::kRate, cb.rate);
  if (frames > 0) tap.store(phaser_meter::kSweep, f_left);
}

}  // namespace dsp::modfx
