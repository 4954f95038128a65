#include "engine/dsp/builtin/deesser.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/one_pole.h"
#include "engine/dsp/common/param_read.h"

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
  tap::TapRing& in_ring = *traces_.tap()->rings[2];
  tap::TapRing& out_ring = *traces_.tap()->rings[3];
  float reduction = reduction_;
  for (uint32_t i = 0; i < frames; ++i) {
    const float xl = left[i], xr = right[i];
    const float low_l = low_[1].tick(low_[0].tick(xl));
    const float low_r = low_[3].tick(low_[2].tick(xr));
    const float hi_l = high_[1].tick(high_[0].tick(xl));
    const float hi_r = high_[3].tick(high_[2].tick(xr));
    const float env = env_.run(std::max(std::fabs(hi_l), std::fabs(hi_r)));
    const float over = common::amp_to_db(env) - threshold;
    const float target = std::min(std::max(over, 0.0f), amount);
    reduction = target + (reduction - target) * kReductionGlide;
    const float g = common::db_to_amp(-reduction);
    in_ring.push((xl + xr) * 0.5f);
    // The attenuated remainder above the low band (not the high-pass output), so g = 1 gives the
    // input back exactly.
    const float ol = low_l + (xl - low_l) * g;
    const float orr = low_r + (xr - low_r) * g;
    left[i] = ol;
    right[i] = orr;
    out_ring.push((ol + orr) * 0.5f);
    traces_.push(0, reduction);
    traces_.push(1, env);
  }
  reduction_ = reduction;
  auto& t = *traces_.tap();
  t.store(0, reduction_);
  t.store(1, common::amp_to_db(env_.value));
}

}  // namespace dsp::builtin
