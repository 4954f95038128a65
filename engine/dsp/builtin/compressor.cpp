#include "engine/dsp/builtin/compressor.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/flags.h"
#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/param_read.h"
#include "engine/dsp/common/peak.h"
#include "engine/dsp/common/select.h"
#include "engine/dsp/common/sidechain.h"

namespace dsp::builtin {

namespace {
enum Row { kThreshold, kRatio, kAttack, kRelease, kKnee, kMakeup, kMix, kRange, kKeyHpf, kKeyListen };
const auto& R = kCompressorParams;
constexpr float kGlideSeconds = 0.02f;
}  // namespace

Compressor::Compressor() {
  makeup_.value = makeup_.target = 1.0f;
  mix_.value = mix_.target = 1.0f;
  makeup_.step = mix_.step = common::Smoother::step_for(kGlideSeconds, sample_rate_);
}

void Compressor::prepare(uint32_t, float sample_rate) {
  sample_rate_ = sample_rate;
  traces_.prepare(sample_rate);
  makeup_.step = mix_.step = common::Smoother::step_for(kGlideSeconds, sample_rate);
  glides_placed_ = false;
}

void Compressor::set_params(const ParamMap& map) {
  const float sr = sample_rate_;
  threshold_ = common::read_param(map, R[kThreshold]);
  ratio_ = std::max(common::read_param(map, R[kRatio]), 1.0f);
  knee_ = common::read_param(map, R[kKnee]);
  range_ = std::max(common::read_param(map, R[kRange]), 0.0f);
  mix_.target = common::read_param(map, R[kMix]);
  env_.attack = common::lag_coef_ms(common::read_param(map, R[kAttack]), sr);
  env_.release = common::lag_coef_ms(common::read_param(map, R[kRelease]), sr);
  makeup_.target = common::db_to_amp(common::read_param(map, R[kMakeup]));
  const float hpf = common::read_param(map, R[kKeyHpf]);
  key_filter_on_ = hpf > 20.5f;
  // Designed whether on or not, so that switching it on finds current coefficients; Biquad::set
  // limits the frequency to max(f, 10) then min(.., 0.49 x rate), defined at any rate.
  key_filter_[0].set(FilterKind::HighPass, sr, hpf, 0.707f, 0.0f);
  key_filter_[1].set(FilterKind::HighPass, sr, hpf, 0.707f, 0.0f);
  key_listen_ = common::read_switch(map, R[kKeyListen]);
  if (!glides_placed_) {
    makeup_.jump();
    mix_.jump();
    glides_placed_ = true;
  }
}

void Compressor::reset() {
  env_.value = 0.0f;
  key_filter_[0].clear();
  key_filter_[1].clear();
  makeup_.jump();
  mix_.jump();
}

// The block runs in stretches of at most kChunk frames that never cross a trace period: first
// the detector and the static curve for the whole stretch (independent per sample, so they
// vectorise), then the envelope (the one serial chain), then gain and output, then one feed per
// trace with the stretch's peak.
template <bool kKey, bool kFilter, bool kListen>
void Compressor::run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r) {
  constexpr uint32_t kChunk = 64;
  const float slope = 1.0f - 1.0f / ratio_;
  const float threshold = threshold_, knee = knee_, range = range_;
  float det_l[kChunk], det_r[kChunk], level[kChunk], env[kChunk];
  for (uint32_t at = 0; at < frames;) {
    const uint32_t n = std::min({kChunk, frames - at, traces_.left_in_period(compressor_trace::kInput)});
    float* xl = left + at;
    float* xr = right + at;
    const float* kl = kKey ? key_l + at : xl;
    const float* kr = kKey ? key_r + at : xr;
    if (kFilter) {
      for (uint32_t i = 0; i < n; ++i) {
        det_l[i] = key_filter_[0].tick(kl[i]);
        det_r[i] = key_filter_[1].tick(kr[i]);
      }
      kl = det_l;
      kr = det_r;
    }
    traces_.push_run(compressor_trace::kInput, common::peak_abs(xl, xr, n), n);
    traces_.push_run(compressor_trace::kKey, kKey ? common::peak_abs(kl, kr, n) : 0.0f, n);
    // One peak for both channels (stereo link) and no detector smoothing: all the timing is on
    // the gain reduction below.
    for (uint32_t i = 0; i < n; ++i) {
      const float d = common::max_of(std::fabs(kl[i]), std::fabs(kr[i]));
      const float over = common::amp_to_db(d) - threshold;
      level[i] = common::min_of(common::knee_reduction_db(over, slope, knee), range);
    }
    {
      common::Follower f = env_;  // a local copy stays in registers across the chain
      for (uint32_t i = 0; i < n; ++i) env[i] = f.run(level[i]);
      env_.value = f.value;
    }
    if (kListen) {
      // The detector signal itself: the filtered key, or the (filtered) own input.
      if (kl != xl) std::copy_n(kl, n, xl);
      if (kr != xr) std::copy_n(kr, n, xr);
    } else if (makeup_.settled() && mix_.settled()) {
      const float m = mix_.value, mk = makeup_.value;
      for (uint32_t i = 0; i < n; ++i) {
        const float wet = mk * common::db_to_amp(-env[i]);
        const float a = xl[i], b = xr[i];  // both read first: callers may pass one buffer twice
        xl[i] = (1.0f - m) * a + m * (a * wet);
        xr[i] = (1.0f - m) * b + m * (b * wet);
      }
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        const float m = mix_.tick();
        const float wet = makeup_.tick() * common::db_to_amp(-env[i]);
        const float a = xl[i], b = xr[i];
        xl[i] = (1.0f - m) * a + m * (a * wet);
        xr[i] = (1.0f - m) * b + m * (b * wet);
      }
    }
    traces_.push_run(compressor_trace::kOutput, common::peak_abs(xl, xr, n), n);
    traces_.push_run(compressor_trace::kReduction, common::peak_of(env, n), n);
    at += n;
  }
}

void Compressor::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const Sidechain* key = common::usable_key(ctx, frames);
  const float* kl = key ? key->left.data() : nullptr;
  const float* kr = key ? key->right.data() : nullptr;
  // Block-level choices become separate loops so the per-sample path carries no branches on them.
  common::with_flags(key != nullptr, key_filter_on_, key_listen_, [&](auto A, auto B, auto C) {
    run<decltype(A)::value, decltype(B)::value, decltype(C)::value>(left, right, frames, kl, kr);
  });
  auto& t = *traces_.tap();
  t.store(compressor_meter::kReduction, env_.value);
  t.store(compressor_meter::kKeyed, key ? 1.0f : 0.0f);
}

}  // namespace dsp::builtin
