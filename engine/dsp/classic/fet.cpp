#include "engine/dsp/classic/fet.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/classic/fet_ratio.h"
#include "engine/dsp/common/gain_computer.h"
#include "engine/dsp/common/level.h"

namespace dsp::classic {

namespace {

using common::knee_reduction_db;
using common::lag_coef_ms;

}  // namespace

void Fet::envelope_coefs() {
  const float a = attack_us_ * 0.001f;
  const float r = release_ms_;
  att_ = lag_coef_ms(a, sr_);
  rel_ = lag_coef_ms(r, sr_);
  all_att_ = lag_coef_ms(2.5f * a + 0.15f, sr_);
  all_rel_ = lag_coef_ms(0.55f * r, sr_);
}

void Fet::prepare(uint32_t, float sample_rate) {
  sr_ = sample_rate;
  const float step = common::Smoother::step_for(0.02f, sr_);
  for (common::Smoother* g : {&in_gain_, &out_gain_, &mix_, &slope_, &knee_, &all_}) g->step = step;
  dc_coef_ = dc_block_coef(sr_);
  dc_[0].clear();
  dc_[1].clear();
  envelope_coefs();
  traces_.prepare(sr_);
  initialised_ = false;
}

void Fet::set_params(const ParamMap& map) {
  in_gain_.target = std::pow(10.0f, float(param_or(map, "input_db", 6.0)) / 20.0f);
  out_gain_.target = std::pow(10.0f, float(param_or(map, "output_db", 0.0)) / 20.0f);
  mix_.target = std::clamp(float(param_or(map, "mix", 1.0)), 0.0f, 1.0f);
  const FetRatio ratio = fet_ratio(float(param_or(map, "ratio", 4.0)));
  slope_.target = ratio.slope;
  knee_.target = ratio.knee_db;
  all_.target = float(param_or(map, "all", 0.0)) > 0.5f ? 1.0f : 0.0f;
  attack_us_ = std::clamp(float(param_or(map, "attack_us", 200.0)), 20.0f, 800.0f);
  release_ms_ = std::clamp(float(param_or(map, "release_ms", 250.0)), 50.0f, 1100.0f);
  envelope_coefs();
  if (!initialised_) {
    for (common::Smoother* g : {&in_gain_, &out_gain_, &mix_, &slope_, &knee_, &all_}) g->jump();
    initialised_ = true;
  }
}

void Fet::process(float* left, float* right, uint32_t frames, const ProcessCtx&) {
  constexpr float kHeadroom = 1.2589254f;  // 10^(2/20): the colour curve runs 2 dB below the signal
  float k = 0.0f;
  for (uint32_t i = 0; i < frames; ++i) {
    const float gi = in_gain_.tick();
    const float go = out_gain_.tick();
    const float mix = mix_.tick();
    const float slope = slope_.tick();
    const float w = knee_.tick();
    const float a = all_.tick();
    const float xl = left[i], xr = right[i];
    const float dl = gi * xl, dr = gi * xr;
    const float p = std::max(std::fabs(dl), std::fabs(dr));
    traces_.push(0, p);

    // The fixed threshold sits at -10 dBFS; `input_db` moves the signal against it.
    const float over = common::amp_to_db(p) + 10.0f;
    float g = knee_reduction_db(over, slope, w);
    if (a > 0.0f) {
      // Two stages past their knees add to a slope of 1.12: louder hits come out quieter.
      const float g1 = knee_reduction_db(over + 3.0f, 0.75f, 10.0f);
      const float g2 = knee_reduction_db(over - 3.0f, 1.0f, 6.0f);
      g += a * (g1 + 0.37f * g2 - g);
    }

    // The "all" amount blends the envelope times as it blends the curves.
    env_.attack = att_ + a * (all_att_ - att_);
    env_.release = rel_ + a * (all_rel_ - rel_);
    const float e = env_.run(g) < 0.000001f ? (env_.value = 0.0f) : env_.value;
    const float gf = common::db_to_amp(-e);

    k = std::min(0.035f * e + 0.12f, 0.9f) + 0.5f * a;
    const float b = 0.12f + 0.08f * a;
    const float tb = std::tanh(b);
    const float n = 1.0f / (1.0f - tb * tb);
    const float scale = (kHeadroom / k) * n;
    const float drive = k / kHeadroom;

    const float in[2] = {xl, xr};
    const float d[2] = {dl, dr};
    float out[2];
    for (int c = 0; c < 2; ++c) {
      const float y = (std::tanh(b + drive * (d[c] * gf)) - tb) * scale;
      const float o = dc_[c].run(y, dc_coef_);
      out[c] = in[c] + mix * (go * o - in[c]);
    }
    left[i] = out[0];
    right[i] = out[1];
    traces_.push(1, std::max(std::fabs(out[0]), std::fabs(out[1])));
    traces_.push(2, e);
  }

  tap::FxTap& t = *traces_.tap();
  t.store(0, env_.value);
  t.store(1, frames ? std::clamp((k - 0.12f) / 1.28f, 0.0f, 1.0f) : 0.0f);
  t.store(2, all_.value);
}

void Fet::reset() {
  env_.value = 0.0f;
  dc_[0].clear();
  dc_[1].clear();
}

}  // namespace dsp::classic
