#include "engine/dsp/classic/opto.h"

#include <algorithm>
#include <cmath>

namespace dsp::classic {

namespace {

float pole(float seconds, float sr) { return std::exp(-1.0f / (seconds * sr)); }

}  // namespace

Opto::Opto() {
  for (character::Glide* g : {&thresh_db_, &gain_, &mix_, &warmth_, &limit_}) g->coef = 0.001f;
}

float Opto::slow_release_s(float memory) { return 1.0f + 4.0f * std::clamp(memory, 0.0f, 1.0f); }

void Opto::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float sc = 1.0f - std::exp(-1.0f / (0.025f * sr_));
  for (character::Glide* g : {&thresh_db_, &gain_, &mix_, &warmth_, &limit_}) g->coef = sc;
  det_att_ = pole(0.0005f, sr_);
  det_rel_ = pole(0.015f, sr_);
  fast_att_ = pole(0.010f, sr_);
  fast_rel_ = pole(0.060f, sr_);
  slow_att_ = pole(0.8f, sr_);
  mem_charge_ = pole(3.0f, sr_);
  mem_decay_ = pole(8.0f, sr_);
  dc_coef_ = std::exp(-2.0f * float(M_PI) * 5.0f / sr_);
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
    for (character::Glide* g : {&thresh_db_, &gain_, &mix_, &warmth_, &limit_}) g->jump();
    initialised_ = true;
  }
}

void Opto::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  // The slow stage's release is fixed for the block from the memory at its start, so the tail
  // a passage leaves behind reflects how long the device had been working before it.
  const float slow_rel_s = slow_release_s(memory_);
  const float slow_rel = std::exp(-1.0f / (sr_ * std::max(1000.0f * slow_rel_s, 0.01f) * 0.001f));
  // tanh(0.3) computed rather than written out, so that silence maps to exactly zero.
  static const float kBias = std::tanh(0.3f);
  constexpr float kUnity = 1.0927327f;  // 1 / (1 - tanh^2(0.3)): small-signal gain of 1

  float r = applied_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float thr = thresh_db_.step();
    const float mk = gain_.step();
    const float mix = mix_.step();
    const float warmth = warmth_.step();
    const float lim = std::clamp(limit_.step(), 0.0f, 1.0f);
    const float xl = left[i], xr = right[i];

    const float p = std::max(std::fabs(xl), std::fabs(xr));
    traces_.push(0, p);
    const float s = 0.667f + 0.25f * lim;
    const float w = 12.0f - 7.0f * lim;

    env_ = p + (p > env_ ? det_att_ : det_rel_) * (env_ - p);
    if (env_ < 0.000000001f) env_ = 0.0f;
    const float level = 20.0f * std::log10(std::max(env_, 0.000000001f));
    const float over = level - thr;
    float g;
    if (2.0f * std::fabs(over) <= w) {
      const float t = over + 0.5f * w;
      g = s * t * t / (2.0f * w);
    } else {
      g = over > 0.0f ? s * over : 0.0f;
    }

    fast_ = g + (g > fast_ ? fast_att_ : fast_rel_) * (fast_ - g);
    if (fast_ < 0.000001f) fast_ = 0.0f;
    slow_ = g + (g > slow_ ? slow_att_ : slow_rel) * (slow_ - g);
    if (slow_ < 0.000001f) slow_ = 0.0f;

    if (g > 1.0f) {
      const float m = std::min(g / 12.0f, 1.0f);
      if (m > memory_) memory_ = m + (memory_ - m) * mem_charge_;
    } else {
      memory_ *= mem_decay_;
      if (memory_ < 0.000001f) memory_ = 0.0f;
    }

    r = std::max(fast_, 0.5f * slow_);
    const float gf = std::pow(10.0f, -r / 20.0f) * mk;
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
  t.store(3, 0.5f * slow_);
}

void Opto::reset() {
  dc_[0].clear();
  dc_[1].clear();
  env_ = fast_ = slow_ = memory_ = applied_ = 0.0f;
}

}  // namespace dsp::classic
