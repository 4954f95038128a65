#include "engine/dsp/classic/opto.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"

namespace dsp::classic {

using common::lag_coef_s;

Opto::Opto() = default;

float Opto::slow_release_s(float memory) { return 1.0f + 4.0f * std::clamp(memory, 0.0f, 1.0f); }

void Opto::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float step = common::Smoother::step_for(0.025f, sr_);
  for (common::Smoother* g : {&thresh_db_, &gain_, &mix_, &warmth_, &limit_}) g->step = step;
  env_.attack = lag_coef_s(0.0005f, sr_);
  env_.release = lag_coef_s(0.015f, sr_);
  fast_.attack = lag_coef_s(0.010f, sr_);
  fast_.release = lag_coef_s(0.060f, sr_);
  slow_.attack = lag_coef_s(0.8f, sr_);
  mem_charge_ = lag_coef_s(3.0f, sr_);
  mem_decay_ = lag_coef_s(8.0f, sr_);
  dc_coef_ = dc_block_coef(sr_);
  traces_.prepare(sr_);
  dc_[0].clear();
  dc_[1].clear();
  initialised_ = false;
}

void Opto::set_params(const ParamMap& map) {
  const float pr = float(param_or(map, "peak_reduction", 0.4));
  thresh_db_.target = 6.0f - 52.0f * std::clamp(pr, 0.0f, 1.0f);
  gain_.target = std::pow(10.0f, float(param_or(map, "gain_db", 0.0)) / 20.0f);
  mix_.target = std::clamp(float(param_or(map, "mix", 1.0)), 0.0f, 1.0f);
  warmth_.target = std::clamp(float(param_or(map, "warmth", 0.3)), 0.0f, 1.0f);
  limit_.target = float(param_or(map, "limit", 0.0)) > 0.5f ? 1.0f : 0.0f;
  if (!initialised_) {
    for (common::Smoother* g : {&thresh_db_, &gain_, &mix_, &warmth_, &limit_}) g->jump();
    initialised_ = true;
  }
}

void Opto::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  // The slow stage's release is fixed for the block from the memory at its start, so the tail
  // a passage leaves behind reflects how long the device had been working before it.
  const float slow_rel_s = slow_release_s(memory_);
  slow_.release = common::lag_coef_ms(1000.0f * slow_rel_s, sr_);
  // tanh(0.3) computed rather than written out, so that silence maps to exactly zero.
  static const float kBias = std::tanh(0.3f);
  constexpr float kUnity = 1.0927327f;  // 1 / (1 - tanh^2(0.3)): small-signal gain of 1

  float r = applied_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float thr = thresh_db_.tick();
    const float mk = gain_.tick();
    const float mix = mix_.tick();
    const float warmth = warmth_.tick();
    const float lim = std::clamp(limit_.tick(), 0.0f, 1.0f);
    const float xl = left[i], xr = right[i];

    const float p = std::max(std::fabs(xl), std::fabs(xr));
    traces_.push(0, p);
    const float s = 0.667f + 0.25f * lim;
    const float w = 12.0f - 7.0f * lim;

    if (env_.run(p) < 0.000000001f) env_.value = 0.0f;
    const float g = common::knee_reduction_db(common::amp_to_db(env_.value) - thr, s, w);

    if (fast_.run(g) < 0.000001f) fast_.value = 0.0f;
    if (slow_.run(g) < 0.000001f) slow_.value = 0.0f;

    if (g > 1.0f) {
      const float m = std::min(g / 12.0f, 1.0f);
      if (m > memory_) memory_ = m + (memory_ - m) * mem_charge_;
    } else {
      memory_ *= mem_decay_;
      if (memory_ < 0.000001f) memory_ = 0.0f;
    }

    r = std::max(fast_.value, 0.5f * slow_.value);
    const float gf = common::db_to_amp(-r) * mk;
    const float k = 0.9f * warmth + 0.05f;
    const float scale = (0.5f / k) * kUnity;

    float out[2];
    const float in[2] = {xl, xr};
    for (int c = 0; c < 2; ++c) {
      const float y = scale * (std::tanh(k * 2.0f * in[c] * gf + 0.3f) - kBias);
      const float o = dc_[c].run(y, dc_coef_);
      out[c] = in[c] + mix * (o - in[c]);
    }
    left[i] = out[0];
    right[i] = out[1];
    traces_.push(1, std::max(std::fabs(out[0]), std::fabs(out[1])));
    traces_.push(2, r);
  }
  applied_ = r;

  tap::FxTap& t = *traces_.tap();
  t.store(0, applied_);
  t.store(1, memory_);
  t.store(2, slow_release_s(memory_));
  t.store(3, 0.5f * slow_.value);
}

void Opto::reset() {
  dc_[0].clear();
  dc_[1].clear();
  env_.value = fast_.value = slow_.value = 0.0f;
  memory_ = applied_ = 0.0f;
}

}  // namespace dsp::classic
