#include "engine/dsp/builtin/compressor.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/common/denormals.h"
#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"
#include "engine/dsp/common/param_read.h"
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

template <bool kKey, bool kFilter, bool kListen>
void Compressor::run(float* left, float* right, uint32_t frames, const float* key_l, const float* key_r) {
  const float slope = 1.0f - 1.0f / ratio_;
  const float threshold = threshold_, knee = knee_, range = range_;
  Biquad& fl = key_filter_[0];
  Biquad& fr = key_filter_[1];
  for (uint32_t i = 0; i < frames; ++i) {
    const float xl = left[i], xr = right[i];
    float dl = kKey ? key_l[i] : xl;
    float dr = kKey ? key_r[i] : xr;
    if (kFilter) {
      dl = fl.tick(dl);
      dr = fr.tick(dr);
    }
    const float key_peak = std::max(std::fabs(dl), std::fabs(dr));
    traces_.push(0, std::max(std::fabs(xl), std::fabs(xr)));
    traces_.push(3, kKey ? key_peak : 0.0f);
    // One peak for both channels (stereo link) and no detector smoothing: all the timing is on
    // the gain reduction below.
    const float over = common::amp_to_db(key_peak) - threshold;
    const float target = std::min(common::knee_reduction_db(over, slope, knee), range);
    const float env = env_.run(target);
    float ol, orr;
    if (kListen) {
      ol = dl;
      orr = dr;
    } else {
      const float m = mix_.tick();
      const float wet = makeup_.tick() * common::db_to_amp(-env);
      ol = (1.0f - m) * xl + m * (xl * wet);
      orr = (1.0f - m) * xr + m * (xr * wet);
    }
    left[i] = ol;
    right[i] = orr;
    traces_.push(1, std::max(std::fabs(ol), std::fabs(orr)));
    traces_.push(2, env);
  }
}

void Compressor::process(float* left, float* right, uint32_t frames, const ProcessCtx& ctx) {
  common::ScopedFlushDenormals no_denormals;
  const Sidechain* key = common::usable_key(ctx, frames);
  const float* kl = key ? key->left.data() : nullptr;
  const float* kr = key ? key->right.data() : nullptr;
  // Block-level choices become separate loops so the per-sample path carries no branches on them.
  const int mode = (key ? 4 : 0) | (key_filter_on_ ? 2 : 0) | (key_listen_ ? 1 : 0);
  switch (mode) {
    case 0: run<false, false, false>(left, right, frames, kl, kr); break;
    case 1: run<false, false, true>(left, right, frames, kl, kr); break;
    case 2: run<false, true, false>(left, right, frames, kl, kr); break;
    case 3: run<false, true, true>(left, right, frames, kl, kr); break;
    case 4: run<true, false, false>(left, right, frames, kl, kr); break;
    case 5: run<true, false, true>(left, right, frames, kl, kr); break;
    case 6: run<true, true, false>(left, right, frames, kl, kr); break;
    default: run<true, true, true>(left, right, frames, kl, kr); break;
  }
  auto& t = *traces_.tap();
  t.store(0, env_.value);
  t.store(1, key ? 1.0f : 0.0f);
}

}  // namespace dsp::builtin
