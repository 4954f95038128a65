#include "engine/dsp/builtin/deesser.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/peak.h"
#include "engine/dsp/common/select.h"

namespace dsp::builtin {

namespace {
enum Row { kFreq, kThreshold, kAmount };
const auto& R = kDeEsserParams;
// The reduction glides by a fixed fraction per sample (about 200 samples), whatever the rate.
constexpr float kReductionGlide = 0.995f;
}  // namespace

void DeEsser::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
}

void DeEsser::set_params(const ParamMap& map) {
  // Two Q 0.707 sections in a row give the fourth-order Linkwitz-Riley pair at f; Biquad::set
  // limits f to max(f, 10) then min(.., 0.49 x rate). Running states are kept.
  const float f = common::read_param(map, R[kFreq]);
  Biquad lp, hp;
  lp.set(FilterKind::LowPass, sample_rate_, f, 0.707f, 0.0f);
  hp.set(FilterKind::HighPass, sample_rate_, f, 0.707f, 0.0f);
  for (int i = 0; i < 4; ++i) {
    auto copy = [](Biquad& dst, const Biquad& src) {
      dst.b0 = src.b0; dst.b1 = src.b1; dst.b2 = src.b2; dst.a1 = src.a1; dst.a2 = src.a2;
    };
    copy(low_[i], lp);
    copy(high_[i], hp);
  }
  threshold_ = common::read_param(map, R[kThreshold]);
  amount_ = common::read_param(map, R[kAmount]);
}

void DeEsser::reset() {
  env_.value = 0.0f;
  reduction_ = 0.0f;
  for (auto& b : low_) b.clear();
  for (auto& b : high_) b.clear();
}

void DeEsser::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  common::ScopedFlushDenormals no_denormals;
  const float sr = sample_rate_;
  env_.attack = common::lag_coef_s(0.0005f, sr);
  env_.release = common::lag_coef_s(0.04f, sr);
  const float threshold = threshold_, amount = amount_;
  tap::TapRing& in_ring = *traces_.tap()->rings[deesser_trace::kInput];
  tap::TapRing& out_ring = *traces_.tap()->rings[deesser_trace::kOutput];
  // Stretches of at most kChunk frames within one trace period: the crossover, the detector and
  // the reduction glide are serial chains; the dB law and the gain vectorise.
  constexpr uint32_t kChunk = 64;
  float low_l[kChunk], low_r[kChunk], env[kChunk], red[kChunk];
  for (uint32_t at = 0; at < frames;) {
    const uint32_t n = std::min({kChunk, frames - at, traces_.left_in_period(deesser_trace::kReduction)});
    float* xl = left + at;
    float* xr = right + at;
    common::Follower e = env_;
    for (uint32_t i = 0; i < n; ++i) {
      low_l[i] = low_[1].tick(low_[0].tick(xl[i]));
      low_r[i] = low_[3].tick(low_[2].tick(xr[i]));
      const float hi_l = high_[1].tick(high_[0].tick(xl[i]));
      const float hi_r = high_[3].tick(high_[2].tick(xr[i]));
      env[i] = e.run(std::max(std::fabs(hi_l), std::fabs(hi_r)));  // stereo-linked peak
    }
    env_.value = e.value;
    for (uint32_t i = 0; i < n; ++i) {
      const float over = common::amp_to_db(env[i]) - threshold;
      red[i] = common::min_of(common::max_of(over, 0.0f), amount);  // the target, for now
    }
    float reduction = reduction_;
    for (uint32_t i = 0; i < n; ++i) red[i] = reduction = red[i] + (reduction - red[i]) * kReductionGlide;
    reduction_ = reduction;
    in_ring.push_mono(xl, xr, n);
    for (uint32_t i = 0; i < n; ++i) {
      const float g = common::db_to_amp(-red[i]);
      // The attenuated remainder above the low band (not the high-pass output), so g = 1 gives
      // the input back exactly.
      const float a = xl[i], b = xr[i];  // both read first: callers may pass one buffer twice
      xl[i] = low_l[i] + (a - low_l[i]) * g;
      xr[i] = low_r[i] + (b - low_r[i]) * g;
    }
    out_ring.push_mono(xl, xr, n);
    traces_.push_run(deesser_trace::kReduction, common::peak_of(red, n), n);
    traces_.push_run(deesser_trace::kEnvelope, common::peak_of(env, n), n);
    at += n;
  }
  auto& t = *traces_.tap();
  t.store(deesser_meter::kReduction, reduction_);
  t.store(deesser_meter::kLevel, common::amp_to_db(env_.value));
}

}  // namespace dsp::builtin
