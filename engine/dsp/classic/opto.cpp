#include "engine/dsp/classic/opto.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/select.h"
#include "engine/dsp/common/vec_math.h"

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
  // tanh(0.3) by the same arithmetic as the stage itself, so that silence maps to exactly zero.
  static const float kBias = common::tanh_one(0.3f);
  constexpr float kUnity = 1.0927327f;  // 1 / (1 - tanh^2(0.3)): small-signal gain of 1

  // Chunks run in passes: the controls, the detector (serial), the curve (vectorised), the two
  // release stages and the memory (serial), the tube stage (vectorised) and the DC blockers.
  constexpr uint32_t kChunk = 64;
  alignas(64) float thr[kChunk], mk[kChunk], mix[kChunk], warmth[kChunk], lim[kChunk];
  alignas(64) float lvl[kChunk], red[kChunk], ta[kChunk], tb[kChunk];
  common::Smoother* const controls[5] = {&thresh_db_, &gain_, &mix_, &warmth_, &limit_};
  float* const control_out[5] = {thr, mk, mix, warmth, lim};
  float r = applied_;
  for (uint32_t at = 0; at < frames; at += kChunk) {
    const uint32_t n = std::min(kChunk, frames - at);
    float* L = left + at;
    float* R = right + at;
    for (int c = 0; c < 5; ++c) controls[c]->ticks(control_out[c], n);
    for (uint32_t j = 0; j < n; ++j) {
      lim[j] = std::clamp(lim[j], 0.0f, 1.0f);
      lvl[j] = common::max_of(std::fabs(L[j]), std::fabs(R[j]));
    }
    traces_.push_span(0, lvl, n);

    common::Follower env = env_;
    for (uint32_t j = 0; j < n; ++j) {
      if (env.run(lvl[j]) < 0.000000001f) env.value = 0.0f;
      lvl[j] = env.value;
    }
    env_ = env;
    common::amp_to_db_span(lvl, lvl, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float s = 0.667f + 0.25f * lim[j];
      const float w = 12.0f - 7.0f * lim[j];
      lvl[j] = common::knee_reduction_db(lvl[j] - thr[j], s, w);
    }

    common::Follower fast = fast_, slow = slow_;
    float memory = memory_;
    for (uint32_t j = 0; j < n; ++j) {
      const float g = lvl[j];
      if (fast.run(g) < 0.000001f) fast.value = 0.0f;
      if (slow.run(g) < 0.000001f) slow.value = 0.0f;
      // Charging above 1 dB of reduction, decaying otherwise; both computed, one chosen.
      const float m = common::min_of(g / 12.0f, 1.0f);
      const float charged = common::select(m > memory, m + (memory - m) * mem_charge_, memory);
      const float decayed = memory * mem_decay_;
      memory = common::select(g > 1.0f, charged, common::select(decayed < 0.000001f, 0.0f, decayed));
      red[j] = std::max(fast.value, 0.5f * slow.value);
    }
    fast_ = fast;
    slow_ = slow;
    memory_ = memory;
    r = red[n - 1];
    traces_.push_span(2, red, n);

    for (uint32_t j = 0; j < n; ++j) ta[j] = -red[j];
    common::db_to_amp_span(ta, ta, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float gf = ta[j] * mk[j];
      const float k2 = (0.9f * warmth[j] + 0.05f) * 2.0f;
      ta[j] = k2 * L[j] * gf + 0.3f;
      tb[j] = k2 * R[j] * gf + 0.3f;
    }
    common::tanh_span(ta, ta, n);
    common::tanh_span(tb, tb, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float scale = (0.5f / (0.9f * warmth[j] + 0.05f)) * kUnity;
      ta[j] = scale * (ta[j] - kBias);
      tb[j] = scale * (tb[j] - kBias);
    }
    run_pair(dc_, dc_coef_, ta, tb, n);
    for (uint32_t j = 0; j < n; ++j) {
      const float ol = L[j] + mix[j] * (ta[j] - L[j]);
      const float orr = R[j] + mix[j] * (tb[j] - R[j]);
      L[j] = ol;
      R[j] = orr;
      lvl[j] = common::max_of(std::fabs(ol), std::fabs(orr));
    }
    traces_.push_span(1, lvl, n);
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
