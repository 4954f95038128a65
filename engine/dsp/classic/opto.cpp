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

  // Chunks run in passes: the controls and levels, the detector (serial), the curve
  // (vectorised), the two release stages and the memory (serial), the tube stage (vectorised),
  // the DC blockers (serial) and the mix. The three serial passes belong to three chunks in a
  // row (the detector of chunk c, the release stages of c - 1, the blockers of c - 2) and run in
  // one loop, so that their recursions overlap instead of waiting on each other.
  constexpr uint32_t kChunk = 64;
  struct Slot {
    alignas(64) float thr[kChunk], mk[kChunk], mix[kChunk], warmth[kChunk], lim[kChunk];
    alignas(64) float lvl[kChunk], red[kChunk], ta[kChunk], tb[kChunk];
    uint32_t at = 0, n = 0;
  };
  Slot slots[3];
  common::Smoother* const controls[5] = {&thresh_db_, &gain_, &mix_, &warmth_, &limit_};
  const uint32_t chunks = (frames + kChunk - 1) / kChunk;
  common::Follower env = env_, fast = fast_, slow = slow_;
  DcBlock dl = dc_[0], dr = dc_[1];
  const float dc = dc_coef_, charge = mem_charge_, decay = mem_decay_;
  float memory = memory_;
  float r = applied_;
  for (uint32_t c = 0; c < chunks + 2; ++c) {
    Slot* const s1 = c < chunks ? &slots[c % 3] : nullptr;                      // detector
    Slot* const s2 = c >= 1 && c - 1 < chunks ? &slots[(c - 1) % 3] : nullptr;  // release stages
    Slot* const s3 = c >= 2 ? &slots[(c - 2) % 3] : nullptr;                    // DC blockers
    if (s1) {
      Slot& z = *s1;
      z.at = c * kChunk;
      z.n = std::min(kChunk, frames - z.at);
      float* const out[5] = {z.thr, z.mk, z.mix, z.warmth, z.lim};
      for (int k = 0; k < 5; ++k) controls[k]->ticks(out[k], z.n);
      const float* L = left + z.at;
      const float* R = right + z.at;
      for (uint32_t j = 0; j < z.n; ++j) {
        z.lim[j] = std::clamp(z.lim[j], 0.0f, 1.0f);
        z.lvl[j] = common::max_of(std::fabs(L[j]), std::fabs(R[j]));
      }
      traces_.push_span(opto_trace::kInput, z.lvl, z.n);
    }

    auto detect = [&](Slot& z, uint32_t j) {
      if (env.run(z.lvl[j]) < 0.000000001f) env.value = 0.0f;
      z.lvl[j] = env.value;
    };
    auto release = [&](Slot& z, uint32_t j) {
      const float g = z.lvl[j];
      if (fast.run(g) < 0.000001f) fast.value = 0.0f;
      if (slow.run(g) < 0.000001f) slow.value = 0.0f;
      // Charging above 1 dB of reduction, decaying otherwise; both computed, one chosen (plain
      // float choices, which stay in the vector registers).
      const float m = common::min_of(g / 12.0f, 1.0f);
      const float charged = m > memory ? m + (memory - m) * charge : memory;
      const float decayed = memory * decay;
      memory = g > 1.0f ? charged : (decayed < 0.000001f ? 0.0f : decayed);
      z.red[j] = std::max(fast.value, 0.5f * slow.value);
    };
    auto block = [&](Slot& z, uint32_t j) {
      z.ta[j] = dl.run(z.ta[j], dc);
      z.tb[j] = dr.run(z.tb[j], dc);
    };
    // All active chunks are full but the last, which is the shortest.
    uint32_t common_n = kChunk;
    for (Slot* z : {s1, s2, s3})
      if (z) common_n = std::min(common_n, z->n);
    uint32_t j = 0;
    if (s1 && s2 && s3)
      for (; j < common_n; ++j) detect(*s1, j), release(*s2, j), block(*s3, j);
    else if (s1 && s2)
      for (; j < common_n; ++j) detect(*s1, j), release(*s2, j);
    else if (s2 && s3)
      for (; j < common_n; ++j) release(*s2, j), block(*s3, j);
    if (s1)
      for (uint32_t k = j; k < s1->n; ++k) detect(*s1, k);
    if (s2)
      for (uint32_t k = j; k < s2->n; ++k) release(*s2, k);
    if (s3)
      for (uint32_t k = j; k < s3->n; ++k) block(*s3, k);

    if (s1) {
      // The curve for the next loop's release stages.
      Slot& z = *s1;
      common::amp_to_db_span(z.lvl, z.lvl, z.n);
      for (uint32_t k = 0; k < z.n; ++k) {
        const float sl = 0.667f + 0.25f * z.lim[k];
        const float w = 12.0f - 7.0f * z.lim[k];
        z.lvl[k] = common::knee_reduction_db(z.lvl[k] - z.thr[k], sl, w);
      }
    }
    if (s2) {
      // The tube stage for the next loop's blockers.
      Slot& z = *s2;
      const uint32_t n = z.n;
      r = z.red[n - 1];
      traces_.push_span(opto_trace::kReduction, z.red, n);
      const float* L = left + z.at;
      const float* R = right + z.at;
      for (uint32_t k = 0; k < n; ++k) z.ta[k] = -z.red[k];
      common::db_to_amp_span(z.ta, z.ta, n);
      for (uint32_t k = 0; k < n; ++k) {
        const float gf = z.ta[k] * z.mk[k];
        const float k2 = (0.9f * z.warmth[k] + 0.05f) * 2.0f;
        z.ta[k] = k2 * L[k] * gf + 0.3f;
        z.tb[k] = k2 * R[k] * gf + 0.3f;
      }
      common::tanh_span(z.ta, z.ta, n);
      common::tanh_span(z.tb, z.tb, n);
      for (uint32_t k = 0; k < n; ++k) {
        const float scale = (0.5f / (0.9f * z.warmth[k] + 0.05f)) * kUnity;
        z.ta[k] = scale * (z.ta[k] - kBias);
        z.tb[k] = scale * (z.tb[k] - kBias);
      }
    }
    if (s3) {
      Slot& z = *s3;
      float* L = left + z.at;
      float* R = right + z.at;
      for (uint32_t k = 0; k < z.n; ++k) {
        const float ol = L[k] + z.mix[k] * (z.ta[k] - L[k]);
        const float orr = R[k] + z.mix[k] * (z.tb[k] - R[k]);
        L[k] = ol;
        R[k] = orr;
        z.lvl[k] = common::max_of(std::fabs(ol), std::fabs(orr));
      }
      traces_.push_span(opto_trace::kOutput, z.lvl, z.n);
    }
  }
  env_ = env;
  fast_ = fast;
  slow_ = slow;
  dc_[0] = dl;
  dc_[1] = dr;
  memory_ = memory;
  applied_ = r;

  tap::FxTap& t = *traces_.tap();
  t.store(opto_meter::kReduction, applied_);
  t.store(opto_meter::kMemory, memory_);
  t.store(opto_meter::kSlowRelease, slow_release_s(memory_));
  t.store(opto_meter::kSlow, 0.5f * slow_.value);
}

void Opto::reset() {
  dc_[0].clear();
  dc_[1].clear();
  env_.value = fast_.value = slow_.value = 0.0f;
  memory_ = applied_ = 0.0f;
}

}  // namespace dsp::classic
